#pragma once
// The logger component (engine slot 2): the HTML log "<executable>_log.html" in the current folder,
// the level filter, write-once ids, embedded images, and the message catalogue FILE/64000. What is
// logged reaches the disk within a second (Error and Fail entries at once); a write the disk
// refuses is echoed as an error and reported by writeFailed().
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/container/flat_set.hpp>

#include "core/String.hpp"
#include "io/FileSystem.hpp"
#include "services/ITalvoLogger.hpp"

namespace tlv {

class ITalvoConfig;

class CLogger : public ITalvoLogger {
public:
  // Receives each echoed entry (prefix, text, line feed); stands in for the debugger output.
  using EchoSink = std::function<void(const String&)>;

  struct Options {
    // Empty: the executable's base name with "_log.html", in the current folder.
    FilePath logPath;
    FilePath cataloguePath = u"/64000";
    // Null: standard error.
    EchoSink echo;
    bool echoEnabled = true;
  };

  CLogger();
  explicit CLogger(Options options);
  // Writes the closing block and closes the log.
  ~CLogger() override;
  CLogger(const CLogger&) = delete;
  CLogger& operator=(const CLogger&) = delete;

  bool init() override;
  void writeImage(LogLevel level, const Image& image, const String& text) override;
  void write(LogLevel level, const String& text) override;
  void writeRaw(const String& text) override;
  void writeImageOnce(LogLevel level, const Image& image, const String& text, int32 id) override;
  void writeOnce(LogLevel level, const String& text, int32 id) override;
  const char16_t* getMessage(MessageID id) const override;
  void close() override;

  // Registers "Logger.MaxImageSize", "Logger.ImageQuality", "Logger.OutputLevel" and
  // "Logger.bAsciiArt" (init does this with the engine's configuration).
  void registerSettings(ITalvoConfig& config);
  // The settings' setters; a refused text leaves the value and answers false.
  bool setMaxImageSize(const String& text); // 1 to 8192
  bool setImageQuality(const String& text); // 0 to 100; 100 embeds PNG, else JPEG
  bool setOutputLevel(const String& text);  // 0 to 2
  bool setAsciiArt(const String& text);     // "true" or "false"

  int32 maxImageSize() const { return maxImageSize_; }
  int32 imageQuality() const { return imageQuality_; }
  int32 outputLevel() const { return outputLevel_; }
  bool asciiArt() const { return asciiArt_; }

  // Switches the echo on or off.
  void setEchoEnabled(bool enabled) { echoEnabled_ = enabled; }

  // The path the log is written to (known after init).
  const FilePath& logPath() const { return logPath_; }
  // True once a write or flush of the log file failed or was short (a full disk).
  bool writeFailed() const {
    std::lock_guard lock(mutex_);
    return writeFailed_;
  }

  // The longest an entry waits in the buffer, in milliseconds of the engine's clock.
  static constexpr uint64 FlushInterval = 1000;

  // The text picture of an image: a line feed, then one line of characters per row.
  static String MakeAsciiArt(const Image& image);

private:
  class LogFile;

  bool passes(LogLevel level) const;
  void echo(const String& text) const;
  bool firstUse(int32 id);
  void writeHead(const String& name);
  // After a write to the file, with mutex_ held: flushes now, or leaves it to the flusher.
  void wroteLocked(bool flushNow);
  void flushLocked();
  void reportFailureLocked();
  // The flusher thread: pending entries go to the disk a second after the last flush.
  void flushEverySecond();
  void writeClosing();
  bool loadCatalogue();

  Options options_;
  std::mutex onceMutex_;
  boost::container::flat_set<int32> onceIds_;
  String catalogue_;
  std::vector<uint32> offsets_;
  std::unique_ptr<LogFile> file_;
  mutable std::mutex mutex_; // guards the file and the flusher's state
  std::condition_variable flushWake_;
  bool dirty_ = false;
  bool stopping_ = false;
  bool writeFailed_ = false;
  uint64 lastFlush_ = 0;
  std::thread flusher_;
  FilePath logPath_;
  std::atomic<int32> maxImageSize_{0};
  std::atomic<int32> imageQuality_{0};
  std::atomic<int32> outputLevel_{2};
  std::atomic<bool> asciiArt_{true};
  std::atomic<bool> catalogueLoaded_{false};
  std::atomic<bool> closed_{false}; // the closing block is written
  std::atomic<bool> echoEnabled_{true};
};

} // namespace tlv
