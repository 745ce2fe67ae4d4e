// The DOS attributes as Linux file servers keep them in the user.DOSATTRIB
// extended attribute: the text "0x27" (Wine, older Samba), or Samba's binary
// record: a NUL-ended hex text, a 16-bit version, the version again, then
// the fields of that version (attributes, sizes, times), little-endian and
// aligned as NDR aligns them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorbin {

// The attributes the bytes hold. Empty when they are neither form, or a
// record of a version not known here.
std::optional<std::uint32_t> ReadDosAttributeRecord(std::string_view bytes);

// The plain text form, with or without a NUL after it.
bool IsDosAttributeText(std::string_view bytes);

// The bytes to store for new attributes: in the form the old bytes had, with
// every other field of a record kept, or as text where there were none.
// Empty for bytes that ReadDosAttributeRecord cannot read: what is not
// understood is not overwritten.
std::optional<std::string> WriteDosAttributeRecord(std::optional<std::string_view> old,
                                                   std::uint32_t attributes);

} // namespace quorbin
