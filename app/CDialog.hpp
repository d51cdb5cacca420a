/*
 * Declares the dialogs as pairs of functions, a request and an execute, that communicate through
 * the members of CDialog. A request fills in the arguments and waits; its execute uses them and
 * leaves a result behind. Both halves must therefore work on the same object, and init has to run
 * first to supply the owner window.
 */
#pragma once
// The common dialog component (engine slot 22): open-file, save-file, colour, folder and font
// dialogs, asked for on the user thread and shown on the window thread.
#include <array>

#include "app/Dialog.hpp"
#include "core/Color.hpp"
#include "core/Optional.hpp"
#include "core/String.hpp"
#include "io/FileSystem.hpp"
#include "text/FontStyle.hpp"

namespace tlv {

class ITalvoDialog {
public:
  virtual ~ITalvoDialog() = default;
  virtual bool init() = 0;
  // The execute functions return nothing: their outcome goes into the result member that the
  // waiting request reads.
  virtual void executeOpen() = 0;
  // Returns none when the user cancels, as do the other requests.
  virtual Optional<FilePath> requestOpen(const String& filter, const String& title, const String& directory) = 0;
  virtual void executeSave() = 0;
  virtual Optional<FilePath> requestSave(const String& filter, const String& title, const String& directory) = 0;
  virtual void executeColor() = 0;
  virtual Optional<Color> requestColor() = 0;
  virtual void executeFolder() = 0;
  virtual Optional<FilePath> requestFolder(const String& directory) = 0;
  virtual void executeFont() = 0;
  virtual Optional<FontDialogResult> requestFont() = 0;
};

class CDialog : public ITalvoDialog {
public:
  CDialog();

  bool init() override;
  void executeOpen() override;
  Optional<FilePath> requestOpen(const String& filter, const String& title, const String& directory) override;
  void executeSave() override;
  Optional<FilePath> requestSave(const String& filter, const String& title, const String& directory) override;
  void executeColor() override;
  Optional<Color> requestColor() override;
  void executeFolder() override;
  Optional<FilePath> requestFolder(const String& directory) override;
  void executeFont() override;
  Optional<FontDialogResult> requestFont() override;

  const std::array<uint32, 16>& customColors() const { return customColors_; }

private:
  // Posts `kind` and waits until the window thread has served it.
  void await(int32 kind);

  // Borrowed from the window component by init; not owned here.
  const void* ownerWindow_ = nullptr;
  Optional<FilePath> openResult_;
  Optional<FilePath> saveResult_;
  String openTitle_;
  // Held with NULs in place of line feeds, as is saveFilter_.
  String openFilter_;
  String saveTitle_;
  String saveFilter_;
  // Shared by the open, save and folder dialogs, and overwritten by each of their requests.
  String initialDirectory_;
  Optional<Color> colorResult_;
  Optional<FilePath> folderResult_;
  Optional<FontDialogResult> fontResult_;
  uint32 initialColor_ = 0x00FFFFFF;
  // Kept from one colour dialog to the next, in the same byte order as initialColor_, red lowest.
  std::array<uint32, 16> customColors_;
};

} // namespace tlv
