#include "annotations/MarginStampRemoval.hpp"

#include <algorithm>
#include <array>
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

// The stamps of one call, each prepared once, however many pages it stands on, and the stamps of each page prepared for
// searching once, however many highlights stand on it: a highlight on several pages is searched for those of each page
// together, as it would be for one list of them all.
class PageStamps {
 public:
  explicit PageStamps(const std::map<Text, std::vector<Text>>& marginTexts) {
    std::map<TextView, const Stamp*> downloadStamps;
    for (const auto& [key, texts] : marginTexts) {
      const auto page = parseInteger(key.bytes());
      if (!page || byPage_.contains(*page)) continue;
      auto& onPage = byPage_[*page].stamps;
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
    std::vector<int64_t> stamped;
    for (const int64_t page : pages(annotation)) {
      const auto onPage = byPage_.find(page);
      if (onPage != byPage_.end() && !onPage->second.stamps.empty()) stamped.push_back(page);
    }
    if (stamped.empty()) return std::nullopt;
    auto& search = searches_[stamped];
    const std::string spelling(annotation.text->bytes());
    if (const auto known = search.answers.find(spelling); known != search.answers.end()) return known->second;
    return search.answers.emplace(spelling, searched(search, std::move(stamped), *annotation.text)).first->second;
  }

  // A summary may be the user's own words, so only download stamps are taken out of it, but those of any page.
  std::optional<Text> cleanedSummary(TextView summary) {
    if (!pooled_) pooled_.emplace(pooledStamps_);
    return pooled_->removing(summary);
  }

 private:
  struct Page {
    std::vector<const Stamp*> stamps;
    size_t size = 0;  // the scalars of its forms, each counted once
    uint32_t recordCount = 0;
    std::optional<StampList> list;  // made once a text is searched for this page's stamps alone
  };

  // The texts that stand on one set of pages of stamps.
  struct PagesSearched {
    // A change log repeats the same few texts many times. By spelling, as the search is.
    std::unordered_map<std::string, std::optional<Text>> answers;
    // Those of the pages whose lists are no larger than this are joined, where there are several of them.
    size_t joinedUpTo = 0;
    size_t joinedPages = 0;
    std::optional<StampList> joined;
  };

  const std::optional<Stamp>& prepared(TextView marginText) {
    const auto [entry, isNew] = bySpelling_.try_emplace(marginText.bytes());
    if (isNew) entry->second = Stamp::prepare(marginText);
    return entry->second;
  }

  // How large each page's list is, and which forms and records stand on more than one page: asked only once a text
  // stands on two pages of stamps.
  void learnPages() {
    if (havePagesBeenLearnt_) return;
    havePagesBeenLearnt_ = true;
    // The pages in their order, so that a form or a record that this page has shown already ends its list of pages.
    const auto isNewOn = [](std::vector<int64_t>& pages, int64_t index) {
      if (!pages.empty() && pages.back() == index) return false;
      pages.push_back(index);
      return true;
    };
    for (auto& [index, page] : byPage_) {
      for (const Stamp* stamp : page.stamps) {
        if (!isNewOn(shared_.formPages[stamp->form], index)) continue;
        page.size += stamp->form.size();
        if (stamp->record && isNewOn(shared_.recordPages[stamp->record->keys], index)) ++page.recordCount;
      }
    }
    std::erase_if(shared_.formPages, [](const auto& form) { return form.second.size() < 2; });
    std::erase_if(shared_.recordPages, [](const auto& record) { return record.second.size() < 2; });
  }

  const StampList& listOf(int64_t index) {
    Page& page = byPage_.at(index);
    if (!page.list) {
      const std::array pages{StampList::Page{.index = index, .stamps = page.stamps}};
      page.list.emplace(pages);
    }
    return *page.list;
  }

  // A page whose list would be larger than the text is searched in a list of its own, made once for every text; the
  // others are put in one list, so that a text on many pages of few stamps costs what they hold rather than the text
  // once for each. That list is made once for many texts on the same pages: it is made again only for a text more than
  // twice as long as those it was made for, and then joins the pages up to twice that text's length, so that texts
  // ever longer make it a few times at most.
  std::optional<Text> searched(PagesSearched& search, std::vector<int64_t> stamped, TextView text) {
    if (stamped.size() == 1) {
      const StampList& list = listOf(stamped.front());
      return ListSearch({&list}, std::move(stamped), {0}, &shared_).removing(text);
    }
    learnPages();
    const size_t textSize = text::scalarList(text).size();
    if (textSize > search.joinedUpTo) {
      const size_t upTo = textSize > SIZE_MAX / 2 ? SIZE_MAX : textSize * 2;
      std::vector<StampList::Page> small;
      for (const int64_t index : stamped) {
        const Page& page = byPage_.at(index);
        if (page.size <= upTo) small.push_back({.index = index, .stamps = page.stamps});
      }
      if (small.size() > 1 && small.size() > search.joinedPages) {
        search.joined.emplace(small);
        search.joinedPages = small.size();
      }
      search.joinedUpTo = upTo;
    }
    const std::optional<StampList>& joined = search.joined;
    std::vector<const StampList*> lists;
    std::vector<uint32_t> recordCounts;
    for (const int64_t index : stamped) {
      const Page& page = byPage_.at(index);
      recordCounts.push_back(page.recordCount);
      if (!joined || page.size > search.joinedUpTo) lists.push_back(&listOf(index));
    }
    if (joined) lists.push_back(&*joined);
    return ListSearch(std::move(lists), std::move(stamped), std::move(recordCounts), &shared_).removing(text);
  }

  std::unordered_map<std::string_view, std::optional<Stamp>> bySpelling_;
  std::map<int64_t, Page> byPage_;
  SharedStamps shared_;
  bool havePagesBeenLearnt_ = false;
  // By the pages of stamps that the texts stand on.
  std::map<std::vector<int64_t>, PagesSearched> searches_;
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
