#include "annotations/Rename.hpp"

#include <unordered_map>
#include <utility>

namespace quirela {
namespace {

// Everything that goes by one id. Entries may outlive their record, so an id can have entries alone.
struct Bearers {
  std::vector<TextAnnotation*> records;  // the first in the document stands last
  std::vector<AnnotationHistoryEntry*> entries;
};

std::unordered_map<Text, Bearers> bearersById(AnnotationDocumentFile& document) {
  std::unordered_map<Text, Bearers> byId;
  for (auto record = document.annotations.rbegin(); record != document.annotations.rend(); ++record) {
    byId[record->id].records.push_back(&*record);
  }
  for (AnnotationHistoryEntry& entry : document.changeLog) byId[entry.annotationId].entries.push_back(&entry);
  return byId;
}

// Of several records under one id only the first is renamed, but the whole history goes with it.
void handOver(Bearers& from, Bearers& to, const RenameParams::Rename& rename) {
  from.records.back()->id = rename.to;
  to.records.push_back(from.records.back());
  from.records.pop_back();

  for (AnnotationHistoryEntry* entry : std::exchange(from.entries, {})) {
    entry->annotationId = rename.to;
    if (entry->before && entry->before->id == rename.from) entry->before->id = rename.to;
    to.entries.push_back(entry);
  }
}

}  // namespace

bool renameAnnotations(AnnotationDocumentFile& document, const RenameParams& params) {
  auto byId = bearersById(document);
  bool changed = false;
  for (const RenameParams::Rename& rename : params.renames) {
    Bearers& from = byId[rename.from];
    Bearers& to = byId[rename.to];
    if (from.records.empty() || !to.records.empty()) continue;
    handOver(from, to, rename);
    changed = true;
  }
  return changed;
}

}  // namespace quirela
