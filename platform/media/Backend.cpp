/*
 * Lists the media back ends by name and leaves choosing and creating one to the shared table.
 */
#include "platform/media/Backend.hpp"

#include "platform/media/fake/FakeMedia.hpp"
#include "platform/media/null/NullMedia.hpp"

namespace tlv::platform::media {

std::unique_ptr<Backend> CreateFFmpegMedia();

namespace {

// Order matters: without a double or a name, the first entry that starts wins. The count 3 must
// match the rows.
constexpr BackendTable<Backend, 3> Table{"TLV_MEDIA_BACKEND",
                                         {
                                             {"ffmpeg", &CreateFFmpegMedia},
                                             {"null", &MakeBackend<Backend, NullMedia>},
                                             {"fake", &MakeBackend<Backend, FakeMedia>},
                                         }};

} // namespace

std::span<const BackendEntry> Backends() { return Table.entries(); }

BackendPtr<Backend> CreateBackend() { return Table.create(); }

} // namespace tlv::platform::media
