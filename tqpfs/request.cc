// Request decoding and encoding: one machine over the fields of each
// operation's row (operations.h).
#include "tqpfs/request.h"

#include <algorithm>

#include "tqpfs/layouts.h"
#include "tqpfs/operations.h"

namespace trk::tqpfs {

namespace {

// std::get throws std::bad_variant_access when the row's slot holds a member pointer of another
// type, so each row's wire kind must match the type of the Request member it names.
template <typename T>
T Request::*SlotOf(const RequestField& field) {
  return std::get<T Request::*>(field.slot);
}

// Stores one field into the member its row names; a short read is not checked here, because
// DecodeRequest asks the reader's failed() once, after all of the row's fields.
void ReadField(FieldReader& in, const RequestField& field, Request& r) {
  switch (field.wire) {
    case Wire::kU8: r.*SlotOf<uint8_t>(field) = in.U8(); return;
    case Wire::kU16: r.*SlotOf<uint16_t>(field) = in.U16(); return;
    case Wire::kU32: r.*SlotOf<uint32_t>(field) = in.U32(); return;
    case Wire::kI32: r.*SlotOf<int32_t>(field) = in.I32(); return;
    case Wire::kText: r.*SlotOf<std::string_view>(field) = in.Text(); return;
    case Wire::kFixed32: r.*SlotOf<std::span<const uint8_t>>(field) = in.Bytes(kFixedFieldSize); return;
    case Wire::kRest: r.*SlotOf<std::span<const uint8_t>>(field) = in.Rest(); return;
    // Takes as many bytes as r.count already holds, so in a row a counted field must follow the
    // field that fills count; with count 5 the next 5 bytes become the span.
    case Wire::kCounted: r.*SlotOf<std::span<const uint8_t>>(field) = in.Bytes(r.count); return;
    case Wire::kDate: r.*SlotOf<DateFields>(field) = ReadDate(in); return;
  }
}

void WriteField(FieldWriter& out, const RequestField& field, const Request& r) {
  switch (field.wire) {
    case Wire::kU8: out.U8(r.*SlotOf<uint8_t>(field)); return;
    case Wire::kU16: out.U16(r.*SlotOf<uint16_t>(field)); return;
    case Wire::kU32: out.U32(r.*SlotOf<uint32_t>(field)); return;
    case Wire::kI32: out.I32(r.*SlotOf<int32_t>(field)); return;
    case Wire::kText: out.Text(r.*SlotOf<std::string_view>(field)); return;
    case Wire::kFixed32: {
      const std::span<const uint8_t> value = r.*SlotOf<std::span<const uint8_t>>(field);
      // A longer value is cut to kFixedFieldSize bytes and a shorter one is padded: a 20-byte
      // value is sent as its 20 bytes, then kFixedFieldSize - 20 zeros.
      const size_t given = std::min(value.size(), kFixedFieldSize);
      out.Bytes(value.first(given)).Zeros(kFixedFieldSize - given);
      return;
    }
    case Wire::kRest:
    // The span goes out as it stands; for kCounted the count is written from r.count by its own
    // field, so the two must agree or the bytes will not decode the same way.
    case Wire::kCounted: out.Bytes(r.*SlotOf<std::span<const uint8_t>>(field)); return;
    case Wire::kDate: WriteDate(out, r.*SlotOf<DateFields>(field)); return;
  }
}

}  // namespace

bool IsKnownOp(uint8_t code) { return FindOperation(code) != nullptr; }

DecodeStatus DecodeRequest(std::span<const uint8_t> bytes, Request& request) {
  // Reset first, so that a failed decode leaves every field zero and no view into earlier bytes.
  request = Request{};
  if (bytes.empty()) return DecodeStatus::kEmpty;
  // The code is stored before the lookup, so callers still see it when the answer is kUnknownCode
  // or kMalformed.
  request.op = static_cast<Op>(bytes[0]);
  const Operation* operation = FindOperation(bytes[0]);
  if (operation == nullptr) return DecodeStatus::kUnknownCode;
  FieldReader in(bytes.subspan(1));
  for (const RequestField& field : operation->request) ReadField(in, field, request);
  return in.failed() ? DecodeStatus::kMalformed : DecodeStatus::kOk;
}

FieldWriter EncodeRequest(const Request& request) {
  FieldWriter out;
  out.U8(static_cast<uint8_t>(request.op));
  // A code with no operation row yields only its code byte.
  if (const Operation* operation = FindOperation(static_cast<uint8_t>(request.op))) {
    for (const RequestField& field : operation->request) WriteField(out, field, request);
  }
  return out;
}

}  // namespace trk::tqpfs
