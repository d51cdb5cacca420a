/*
 * Holds the table of font back ends by name and lets the shared chooser pick one from it, with
 * TLV_FONTS_BACKEND as the variable that names a choice.
 */
#include "platform/fonts/Backend.hpp"

#include "platform/fonts/fake/FakeBackend.hpp"
#include "platform/fonts/freetype/FreeTypeBackend.hpp"

namespace tlv::fonts {

namespace {

// The order matters: without a named choice, freetype is tried before fake.
constexpr platform::BackendTable<Backend, 2> Table{"TLV_FONTS_BACKEND",
                                                   {
                                                       {"freetype", &freetype::Create},
                                                       {"fake", &fake::Create},
                                                   }};

} // namespace

std::span<const BackendEntry> Backends() { return Table.entries(); }

platform::Chosen<Backend> ChooseBackend(std::string& error) {
  return Table.choose(Table.Fresh, Table.AcceptAny, error);
}

} // namespace tlv::fonts
