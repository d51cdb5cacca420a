#pragma once
// The logger component's interface (engine slot 2): what the log functions hand their entries to,
// and the catalogue FILE/64000 they read messages from.
#include "core/String.hpp"
#include "services/Logger.hpp"

namespace tlv {

class Image;

class ITalvoLogger {
public:
  static constexpr uint32 CatalogueResourceID = 64000;

  virtual ~ITalvoLogger() = default;
  // Registers the settings, opens the log and loads the catalogue; false without a catalogue.
  virtual bool init() = 0;
  virtual void writeImage(LogLevel level, const Image& image, const String& text) = 0;
  virtual void write(LogLevel level, const String& text) = 0;
  virtual void writeRaw(const String& text) = 0;
  virtual void writeImageOnce(LogLevel level, const Image& image, const String& text, int32 id) = 0;
  virtual void writeOnce(LogLevel level, const String& text, int32 id) = 0;
  // The catalogue line `id` (NUL-terminated), message 0 for an unknown id, empty without a catalogue.
  virtual const char16_t* getMessage(MessageID id) const = 0;
  // Writes the closing block and puts the log on the disk now; later entries go nowhere (the end
  // of a process that cannot shut down). Any thread.
  virtual void close() = 0;

  // "[error]" ... "[debug]"; empty for a level outside 0 to 6.
  static String EchoPrefix(LogLevel level);
};

} // namespace tlv
