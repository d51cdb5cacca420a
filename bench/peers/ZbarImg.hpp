#pragma once
// The zbarimg command as a QR-reading peer: one process reads a list of picture files.
#include <optional>
#include <string>
#include <vector>

namespace tlv::peers {

// The texts zbarimg reads in each file (UTF-8, in its order), or none when it could not run.
// `separator` is a picture holding `separatorText` alone; it is read between the files, since
// zbarimg's plain output does not say which file a text came from.
std::optional<std::vector<std::vector<std::string>>> ReadWithZbarImg(const std::string& program,
                                                                     const std::vector<std::string>& files,
                                                                     const std::string& separator,
                                                                     const std::string& separatorText);

} // namespace tlv::peers
