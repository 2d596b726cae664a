// Folding one pull of remote records into the local document. A change that waits to be pushed is never overwritten:
// where the remote side changed too, the record becomes a conflict for the user to resolve.
#pragma once

#include <cstdint>
#include <vector>

#include "annotations/AnnotationDocumentFile.hpp"
#include "annotations/WireRemoteAnnotation.hpp"
#include "platform/Buffer.hpp"

namespace quirela {

// As long as a whole pull: its block is a buffer, so that a pull of many thousands of records takes huge pages.
using RemoteRecords = std::vector<WireRemoteAnnotation, BufferAllocator<WireRemoteAnnotation>>;

struct RemotePull {
  RemoteRecords remotes;            // one without an id is ignored
  bool answeredByPairedPC = false;  // by a desktop companion, whose copy may lag behind the service
};

struct RemoteMergeOutcome {
  int64_t merged = 0;     // records replaced, deleted or imported
  int64_t conflicts = 0;  // raised by this merge, also where the record was in conflict already
  // Why the records that the pull lacks were not taken as deleted.
  bool pullDistrusted = false;
  bool pullFromPairedPCHeld = false;
  bool sawImplausibleRemoteStamp = false;
};

namespace AnnotationRemoteMerge {

// Fails when the pull repeats an id. Given the pull to keep, the merge lets each of its records go once it has read its
// last of it, where only the steps for the records that hold their items read the pull: a pull as long as the document
// then gives back its room while the merge makes the records and log entries that take its place.
RemoteMergeOutcome mergeRemote(AnnotationDocumentFile& document, const RemotePull& pull, const Occasion& occasion);
RemoteMergeOutcome mergeRemote(AnnotationDocumentFile& document, RemotePull&& pull, const Occasion& occasion);

}  // namespace AnnotationRemoteMerge

}  // namespace quirela
