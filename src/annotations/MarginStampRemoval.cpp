#include "annotations/MarginStampRemoval.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "annotations/MarginStampText.hpp"
#include "platform/Numbers.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::MarginStampText {
namespace {

// The indices of an annotation's pages. A page number below 1 counts as the first page.
std::set<int64_t> pages(const TextAnnotation& annotation) {
  std::set<int64_t> indices;
  for (const AnnotationPosition& quad : annotation.positions) indices.insert(std::max<int64_t>(quad.page, 1) - 1);
  return indices;
}

// The stamps of one call, each prepared once, however many pages it stands on.
class PageStamps {
 public:
  explicit PageStamps(const std::map<Text, std::vector<Text>>& marginTexts) {
    std::map<TextView, const Stamp*> downloadStamps;
    for (const auto& [key, texts] : marginTexts) {
      const auto page = parseInteger(key.bytes());
      if (!page || byPage_.contains(*page)) continue;
      auto& onPage = byPage_[*page];
      for (const Text& marginText : texts) {
        const auto& stamp = prepared(marginText);
        if (stamp) onPage.push_back(&*stamp);
        if (stamp && stamp->record) downloadStamps.try_emplace(marginText, &*stamp);
      }
    }
    for (const auto& [marginText, stamp] : downloadStamps) pooledStamps_.push_back(stamp);
  }

  // The text of a highlight or underline without the stamps of its pages; absent when it holds none.
  std::optional<Text> cleanedText(const TextAnnotation& annotation) {
    const bool quotesPaper =
        annotation.kind == AnnotationKind::highlight || annotation.kind == AnnotationKind::underline;
    if (!quotesPaper || !annotation.text || text::utf16Count(*annotation.text) < minStampUtf16Length) {
      return std::nullopt;
    }
    return removerFor(pages(annotation)).removing(*annotation.text);
  }

  // A summary may be the user's own words, so only download stamps are taken out of it, but those of any page.
  std::optional<Text> cleanedSummary(TextView summary) {
    if (!pooled_) pooled_.emplace(pooledStamps_);
    return pooled_->removing(summary);
  }

 private:
  const std::optional<Stamp>& prepared(TextView marginText) {
    const auto [entry, isNew] = bySpelling_.try_emplace(marginText.bytes());
    if (isNew) entry->second = Stamp::prepare(marginText);
    return entry->second;
  }

  Remover& removerFor(const std::set<int64_t>& pageIndices) {
    if (const auto known = removers_.find(pageIndices); known != removers_.end()) return known->second;
    std::vector<const Stamp*> stamps;
    for (const int64_t page : pageIndices) {
      const auto onPage = byPage_.find(page);
      if (onPage != byPage_.end()) stamps.insert(stamps.end(), onPage->second.begin(), onPage->second.end());
    }
    return removers_.try_emplace(pageIndices, stamps).first->second;
  }

  std::unordered_map<std::string_view, std::optional<Stamp>> bySpelling_;
  std::map<int64_t, std::vector<const Stamp*>> byPage_;
  std::map<std::set<int64_t>, Remover> removers_;
  std::vector<const Stamp*> pooledStamps_;
  std::optional<Remover> pooled_;  // made once a summary that is not a cleaned record's own needs it
};

class Cleaning {
 public:
  Cleaning(AnnotationDocumentFile& document, const TakeOutParams& params)
      : document_(document), params_(params), index_(document.annotations), stamps_(params.stamps) {}

  bool cleanRecords(DocumentEdit& edit, Timestamp now) {
    for (TextAnnotation& annotation : document_.annotations) {
      auto words = stamps_.cleanedText(annotation);
      if (!words) continue;
      cleaned_[annotation.id] = {AnnotationHistoryEntry::summaryOf(annotation.text, std::nullopt),
                                 rowSummary(annotation.id, words)};
      annotation.text = std::move(words);
      if (!annotation.isLive()) continue;

      annotation.lastModified = now;
      if (params_.markPending) annotation.markForSync();
      // Without a before-image, which would keep the stamp.
      edit.log(AnnotationHistoryAction::updated, annotation, params_);
    }
    return !cleaned_.empty();
  }

  bool cleanHistory() {
    bool changed = false;
    for (AnnotationHistoryEntry& entry : document_.changeLog) {
      auto summary = cleanedSummary(entry);
      auto beforeText = entry.before ? stamps_.cleanedText(*entry.before) : std::nullopt;
      if (!beforeText && summary == entry.summary) continue;
      entry.summary = std::move(summary);
      if (beforeText) entry.before->text = std::move(beforeText);
      changed = true;
    }
    return changed;
  }

 private:
  // How a record's summary changed with its text.
  struct Summaries {
    std::optional<Text> was;
    std::optional<Text> now;
  };

  // The summary that the record would have with these words for its text.
  std::optional<Text> rowSummary(TextView id, const std::optional<Text>& words) const {
    const TextAnnotation* annotation = index_.find(id);
    return annotation != nullptr ? AnnotationHistoryEntry::summaryOf(words, annotation->comment) : std::nullopt;
  }

  // A summary may end in the middle of a stamp, so one made from a cleaned text is made again rather than searched.
  std::optional<Text> cleanedSummary(const AnnotationHistoryEntry& entry) {
    if (!entry.summary) return std::nullopt;
    const auto summaries = cleaned_.find(entry.annotationId);
    if (summaries != cleaned_.end() && summaries->second.was == entry.summary) return summaries->second.now;

    auto rest = stamps_.cleanedSummary(*entry.summary);
    if (!rest) return entry.summary;
    return rest->empty() ? rowSummary(entry.annotationId, rest) : rest;
  }

  AnnotationDocumentFile& document_;
  const TakeOutParams& params_;
  AnnotationIndex index_;
  PageStamps stamps_;
  std::unordered_map<TextView, Summaries> cleaned_;  // by annotation id
};

}  // namespace

bool takingOut(AnnotationDocumentFile& document, const TakeOutParams& params, const Occasion& occasion) {
  Cleaning cleaning(document, params);
  DocumentEdit edit(document, occasion);
  const bool recordsChanged = cleaning.cleanRecords(edit, occasion.now);
  // The new entries go in first: the other pages' stamps are taken out of their summaries too.
  if (recordsChanged) edit.commit();

  const bool historyChanged = cleaning.cleanHistory();
  if (historyChanged) document.updatedAt = occasion.now;
  return recordsChanged || historyChanged;
}

}  // namespace quirela::MarginStampText
