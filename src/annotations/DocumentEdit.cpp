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
  } else if (changeLog.capacity() - changeLog.size() < entries_.size() &&
             entries_.capacity() - entries_.size() >= changeLog.size()) {
    // The log would move to a larger block, and the entries' own block has room for it behind them: the log is moved
    // there once, rather than both into a third block.
    std::ranges::reverse(entries_);
    entries_.insert(entries_.end(), std::move_iterator(changeLog.begin()), std::move_iterator(changeLog.end()));
    changeLog = std::exchange(entries_, {});
  } else {
    changeLog.insert(changeLog.begin(), std::move_iterator(entries_.rbegin()), std::move_iterator(entries_.rend()));
    entries_.clear();
  }
  document_.updatedAt = occasion_.now;
}

}  // namespace quirela
