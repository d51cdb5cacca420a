#include "media/CWebcam.hpp"

#include "core/MD5.hpp"
#include "core/TextConversion.hpp"
#include "io/FileSystem.hpp"
#include "platform/os/PrivateState.hpp"

namespace tlv {

namespace {

String decimal(uint64 value) {
  char16_t buffer[24];
  char16_t* end = buffer + 24;
  return String(detail::uintToDecimalBackward(value, end), end);
}

// The window that asks; it needs the GUI component, which the engine does not have yet, so it
// never reports a push.
class PendingQuestion : public WebcamQuestion {
public:
  bool allowPushed() override { return false; }
  bool denyPushed() override { return false; }
};

} // namespace

CWebcam::CWebcam()
    : CWebcam(SystemIdentity(),
              [] {
                const auto folder = platform::StateDirectory();
                return folder ? Optional<String>(FromUTF8(*folder)) : Optional<String>();
              }(),
              [] { return std::make_unique<PendingQuestion>(); }) {}

CWebcam::CWebcam(WebcamIdentity identity, Optional<String> stateFolder, QuestionFactory question)
    : identity_(std::move(identity)), stateFolder_(std::move(stateFolder)), question_(std::move(question)) {}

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
    if (stateFolder_ && !stateFolder_->empty()) platform::CreatePrivateMarker(ToUTF8(*stateFolder_), ToUTF8(markerName()));
    dialog_.reset();
  } else if (dialog_->denyPushed()) {
    permission_ = false;
    dialog_.reset();
  }
}

} // namespace tlv
