#include "annotations/DocumentEdit.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace quirela {

void DocumentEdit::log(AnnotationHistoryAction action, const TextAnnotation& annotation, const ActorParams& actor,
                       std::optional<TextAnnotation> before) {
  log(AnnotationHistoryEntry::make(action, annotation, std::nullopt, actor.actorDisplayName, std::move(before),
                                   occasion_));
}

void DocumentEdit::commit() {
  auto& changeLog = document_.changeLog;
  if (changeLog.empty()) {
    // The entries become the log where they stand, rather than each moving to a block of its own.
    std::ranges::reverse(entries_);
    changeLog = std::exchange(entries_, {});
  } else {
    changeLog.insert(changeLog.begin(), std::move_iterator(entries_.rbegin()), std::move_iterator(entries_.rend()));
    entries_.clear();
  }
  document_.updatedAt = occasion_.now;
}

}  // namespace quirela
