#pragma once
// RIFF/WAVE: 8-, 16-, 24-bit PCM and 32-bit float, mono or stereo, into a Wave; a Wave out
// as a canonical 44-byte-header file.
#include "audio/Wave.hpp"
#include "io/IReader.hpp"
#include "io/IWriter.hpp"

namespace tlv::detail {

// Sample types of the writer.
enum class WaveSampleType : int32 { UInt8 = 0, Int16 = 1, Float32 = 2 };

// From the reader's position; an empty Wave on failure (catalogue messages 62 to 66).
Wave decodeWAVE(IReader& reader);
// False for an empty Wave, a closed writer, an unknown type or a write that fell short.
bool encodeWAVE(const Wave& wave, IWriter& writer, int32 sampleType);

} // namespace tlv::detail
