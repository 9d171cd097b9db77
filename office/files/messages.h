// The texts the file management view and the record editors show, in one
// table. Each is a printf-style wording filled in by the shared formatter
// (schema/message_format.h); "%s" is a file's disk name from the catalogue and
// the numbers are the engine's result codes. None carries a line end.
#pragma once

#include <cstdint>
#include <string>

#include "schema/message_format.h"

namespace trk::office::files {

enum class Msg : uint16_t {
  // The list
  CloseFailed, OpenFailed, NoListbox, CountFailed, ListReadFailed, SingleReadFailed,
  // New, Edit, Delete
  NotEditableNew, NotEditableEdit, NotEditableDelete, SelectToEdit, EditReadFailed, UpdateFailed,
  SelectToDelete, DeleteReadFailed, DeleteFailed, AskDeleteOne, AskDeleteMany, AskDeleteOneTax, AskDeleteManyTax,
  // Editor checks
  PresetOutOfRange, PresetTypeUnknown, FuelTypeDecimals, VolumeDecimals,
  Count
};

const char* MessageFormat(Msg id);

template <typename... Args>
std::string Message(Msg id, const Args&... args) {
  return schema::FormatMessage(MessageFormat(id), {schema::MessageArg(args)...});
}

}  // namespace trk::office::files
