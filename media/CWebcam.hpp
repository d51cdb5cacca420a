#pragma once
// The webcam component (engine slot 41): asks once whether the application may use the camera
// and remembers a "yes" in a private marker file.
#include <functional>
#include <memory>

#include "core/Optional.hpp"
#include "core/String.hpp"
#include "core/Types.hpp"

namespace tlv {

class ITalvoWebcam {
public:
  virtual ~ITalvoWebcam() = default;
  // Per frame: takes the answer of the question window while it is shown.
  virtual void update() = 0;
  // Empty until answered (or the marker was found).
  virtual Optional<bool> getPermission() const = 0;
  // Shows the question unless it is shown already or the permission is granted.
  virtual void requestPermission() = 0;
};

// The question window with its two buttons, as the component reads it each frame.
class WebcamQuestion {
public:
  virtual ~WebcamQuestion() = default;
  // Whether the button was pushed in this frame.
  virtual bool allowPushed() = 0;
  virtual bool denyPushed() = 0;
};

// What identifies the installation, the user and the machine.
struct WebcamIdentity {
  String modulePath;
  Optional<uint32> userId;
  // A file system id of 0 counts as missing.
  Optional<uint64> fileSystemId;
};

class CWebcam : public ITalvoWebcam {
public:
  using QuestionFactory = std::function<std::unique_ptr<WebcamQuestion>()>;

  // The running program's identity, the user's state folder and the GUI window.
  CWebcam();
  // Test seam: a given identity, state folder (empty: none) and question window (empty: the GUI one).
  CWebcam(WebcamIdentity identity, Optional<String> stateFolder, QuestionFactory question);
  ~CWebcam() override;

  void update() override;
  Optional<bool> getPermission() const override { return permission_; }
  void requestPermission() override;

  bool questionShown() const { return dialog_ != nullptr; }
  // The marker's file name: 32 hexadecimal digits of the key's digest and ".tlvtmp".
  String markerName() const;

  static WebcamIdentity SystemIdentity();
  // "TalvoWebcam", the path, then "Optional <uid>" or "none", then "Optional <fsid>" or "none".
  static String IdentityKey(const WebcamIdentity& identity);

private:
  std::unique_ptr<WebcamQuestion> dialog_;
  Optional<bool> permission_;
  WebcamIdentity identity_;
  Optional<String> stateFolder_;
  QuestionFactory question_;
};

} // namespace tlv
