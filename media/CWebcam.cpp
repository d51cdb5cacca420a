#include "media/CWebcam.hpp"

#include "core/MD5.hpp"
#include "core/TextConversion.hpp"
#include "gui/GUI.hpp"
#include "gui/Widgets.hpp"
#include "io/FileSystem.hpp"
#include "platform/os/PrivateState.hpp"
#include "services/Window.hpp"

namespace tlv {

namespace {

String decimal(uint64 value) {
  char16_t buffer[24];
  char16_t* end = buffer + 24;
  return String(detail::uintToDecimalBackward(value, end), end);
}

// The question window: a GUI with a text and the buttons "allow" and "deny", drawn over every
// other GUI in the middle of the main window.
class GUIQuestion : public WebcamQuestion {
public:
  GUIQuestion() : gui_(GUIStyle()) {
    gui_.setTitle(u"カメラの使用");
    gui_.addln(std::make_shared<GUIText>(u"アプリケーションがカメラを\n使うことを許可しますか?"));
    gui_.add(u"allow", std::make_shared<GUIButton>(u"はい", true));
    gui_.add(u"deny", std::make_shared<GUIButton>(u"いいえ", true));
    gui_.setCenter(Window::Center());
    gui_.style().order = 2147483647;
  }
  bool allowPushed() override { return gui_.widget<GUIButton>(u"allow").pushed(); }
  bool denyPushed() override { return gui_.widget<GUIButton>(u"deny").pushed(); }

private:
  GUI gui_;
};

} // namespace

CWebcam::CWebcam()
    : CWebcam(
          SystemIdentity(),
          [] {
            const auto folder = platform::StateDirectory();
            return folder ? Optional<String>(FromUTF8(*folder)) : Optional<String>();
          }(),
          QuestionFactory()) {}

CWebcam::CWebcam(WebcamIdentity identity, Optional<String> stateFolder, QuestionFactory question)
    : identity_(std::move(identity)), stateFolder_(std::move(stateFolder)), question_(std::move(question)) {
  if (!question_) question_ = [] { return std::make_unique<GUIQuestion>(); };
}

CWebcam::~CWebcam() = default;

WebcamIdentity CWebcam::SystemIdentity() {
  WebcamIdentity identity;
  identity.modulePath = FileSystem::ModulePath();
  identity.userId = platform::CurrentUserId();
  if (const auto fsid = platform::RootFileSystemId()) identity.fileSystemId = *fsid;
  return identity;
}

String CWebcam::IdentityKey(const WebcamIdentity& identity) {
  String key = u"TalvoWebcam";
  key += identity.modulePath;
  key += identity.userId ? String(u"Optional ") + decimal(*identity.userId) : String(u"none");
  key += identity.fileSystemId && *identity.fileSystemId != 0 ? String(u"Optional ") + decimal(*identity.fileSystemId)
                                                              : String(u"none");
  return key;
}

String CWebcam::markerName() const { return MD5::FromText(IdentityKey(identity_)).asString() + u".tlvtmp"; }

void CWebcam::requestPermission() {
  if (dialog_ || (permission_ && *permission_)) return;
  if (stateFolder_ && !stateFolder_->empty() &&
      platform::PrivateMarkerExists(ToUTF8(*stateFolder_), ToUTF8(markerName()))) {
    permission_ = true;
    return;
  }
  dialog_ = question_();
}

void CWebcam::update() {
  if (!dialog_) return;
  if (dialog_->allowPushed()) {
    permission_ = true;
    // When the marker cannot be made the permission still holds for this run.
    if (stateFolder_ && !stateFolder_->empty())
      platform::CreatePrivateMarker(ToUTF8(*stateFolder_), ToUTF8(markerName()));
    dialog_.reset();
  } else if (dialog_->denyPushed()) {
    permission_ = false;
    dialog_.reset();
  }
}

} // namespace tlv
