// Edits of the ink that is written on notes. The host names each note by a key of its own choosing.
#pragma once

#include <optional>
#include <vector>

#include "ink/InkEditing.hpp"
#include "ink/InkNeutralFormat.hpp"
#include "ink/ULID.hpp"

namespace quirela {

struct SetNoteStrokesParams {
  struct Stroke : DrawnStroke {
    std::optional<Text> id;  // absent or empty for a new stroke
  };

  Text note;
  std::vector<Stroke> strokes;  // to add or replace
  std::vector<Text> erased;     // stroke ids
  std::vector<Text> from;       // notes whose ink moves into this one
};

struct NoteKeysParams {
  std::vector<Text> notes;
};

namespace NoteInk {

// Refuses an empty note key.
void setStrokes(InkNeutralDocument& document, const SetNoteStrokesParams& params, Timestamp now, ULID::Generator& ids);

// Removes the notes for every device, by leaving tombstones.
void retire(InkNeutralDocument& document, const NoteKeysParams& params, Timestamp now);

// Makes this copy look as if the notes had never been in it.
void leaveOut(InkNeutralDocument& document, const NoteKeysParams& params);

}  // namespace NoteInk

}  // namespace quirela
