#pragma once
// An engine as the overlays meet it: the window on the fake window back end, the input
// component on fake devices, a font component of fixed metrics that records every text it
// draws, and the graphics component on the recording GPU fake or on OpenGL (llvmpipe). Each
// frame() publishes the scripted window snapshot, runs the input update, then the GUI update
// and draw, the cursor and the overlay as the system closes a frame, and flushes the 2D frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ScopedEnv.hpp"
#include "app/CApplicationUtility.hpp"
#include "app/CWindow.hpp"
#include "app/EngineFactories.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "gui/CGUI.hpp"
#include "input/CCursor.hpp"
#include "input/CIME.hpp"
#include "input/CInput.hpp"
#include "platform/os/Clock.hpp"
#include "platform/window/fake/FakeWindowBackend.hpp"
#include "services/TalvoEngine.hpp"
#include "text/CFont.hpp"

namespace tlv::test {

// Fonts of fixed metrics: a face's cell height, the height of one text line and the width of
// one code unit come from `faces` by name (default: the size for both heights, half of it for
// the width). Texts drawn are recorded; nothing reaches the renderer.
class FakeFonts : public CFont {
public:
  struct Face {
    int32 height = 0;
    int32 lineHeight = 0;
    int32 unitWidth = 0;
  };
  struct Drawn {
    uint32 font;
    String text;
    Vec2 pos;
    Color color;
  };
  static inline std::map<String, Face> faces;
  static inline std::vector<Drawn> drawn;
  static inline std::vector<String> created;

  bool init() override { return true; }
  uint32 create(const String& name, int32 size, FontStyle) override {
    created.push_back(name);
    Face face{size, size, size / 2};
    if (const auto it = faces.find(name); it != faces.end()) face = it->second;
    const uint32 id = next_++;
    faces_[id] = face;
    metrics_[id].tmHeight = face.height;
    return id;
  }
  void release(uint32 id) override {
    faces_.erase(id);
    metrics_.erase(id);
  }
  const TextMetrics& metrics(uint32 id) override { return metrics_[id]; }
  Rect region(uint32 id, const String& text, double) override {
    const Face f = face(id);
    int32 longest = 0, line = 0, lines = 1;
    for (const char16_t c : text) {
      if (c == u'\n') {
        ++lines;
        line = 0;
        continue;
      }
      longest = std::max(longest, ++line);
    }
    return {0, 0, longest * f.unitWidth, lines * f.lineHeight};
  }
  RectF draw(uint32 id, const String& text, const Vec2& pos, double lineSpacing, const Color& color) override {
    drawn.push_back({id, text, pos, color});
    const Rect r = region(id, text, lineSpacing);
    return {pos.x, pos.y, double(r.w), double(r.h)};
  }
  int32 countFittingCharacters(uint32 id, const String& text, double width) override {
    const int32 unit = face(id).unitWidth;
    if (unit <= 0 || width <= 0) return width <= 0 ? 0 : static_cast<int32>(text.size());
    return std::min(static_cast<int32>(text.size()), static_cast<int32>(width / unit));
  }

private:
  Face face(uint32 id) const {
    const auto it = faces_.find(id);
    return it == faces_.end() ? Face{} : it->second;
  }
  uint32 next_ = 1;
  std::map<uint32, Face> faces_;
  std::map<uint32, TextMetrics> metrics_;
};

// Keeps the textured rectangles of each frame (the cursor image) beside drawing them.
class TexturedRectsRenderer2D : public CD3D11Renderer2D {
public:
  struct Quad {
    uint32 texture;
    FloatRect rect;
    FloatRect uv;
    Color color;
  };
  static inline std::vector<Quad> quads;
  void addTexturedRect(const Texture& texture, const FloatRect& rect, const FloatRect& uv,
                       const Color& color) override {
    quads.push_back({texture.id(), rect, uv, color});
    CD3D11Renderer2D::addTexturedRect(texture, rect, uv, color);
  }
};

class OverlayFrames {
public:
  enum class Backend { Fake, GL };
  using Snapshot = platform::window::WindowSnapshot;

  explicit OverlayFrames(Backend backend = Backend::Fake, Size client = {640, 480}) {
    FakeFonts::drawn.clear();
    FakeFonts::created.clear();
    TexturedRectsRenderer2D::quads.clear();
    if (backend == Backend::Fake) {
      gpu_ = std::make_unique<ScopedEnv>("TLV_GPU_BACKEND", "fake");
    } else {
      gpu_ = std::make_unique<ScopedEnv>("TLV_GPU_BACKEND", "gl");
      unsetenv("DISPLAY");
    }
    TalvoEngine::Factories f = EngineFactories();
    f.set<ITalvoWindow>([this]() -> ITalvoWindow* {
      ScopedEnv fake("TLV_WINDOW_BACKEND", "fake");
      auto* window = new CWindow();
      window_ = dynamic_cast<platform::window::FakeWindowBackend*>(window->backend());
      return window;
    });
    f.set<ITalvoInput>([]() -> ITalvoInput* {
      ScopedEnv fake("TLV_DEVICES_BACKEND", "fake");
      return new CInput;
    });
    f.set<ITalvoFont>([]() -> ITalvoFont* { return new FakeFonts; });
    f.set<ITalvoRenderer2D>([]() -> ITalvoRenderer2D* { return new TexturedRectsRenderer2D; });
    engine_ = std::make_unique<TalvoEngine>(f);
    state_.exists = state_.visible = state_.focused = true;
    state_.client = {100, 200, client.width, client.height};
    state_.cursor = {100, 200};
    window_->setState(state_);
    ready = TalvoEngine::GetIME()->init() && TalvoEngine::GetCursor()->init() && TalvoEngine::GetInput()->init() &&
            graphics().init(D3D11Device::Settings{}) && TalvoEngine::GetFont()->init() &&
            TalvoEngine::GetGUI()->init() && setClientSize(client);
  }

  // The window's client area takes the size, as after the user resized it.
  bool setClientSize(const Size& size) {
    state_.client.w = size.width;
    state_.client.h = size.height;
    window_->setState(state_);
    TalvoEngine::GetWindow()->onResized();
    return TalvoEngine::GetWindow()->update();
  }
  ~OverlayFrames() { engine_.reset(); }

  CD3D11& graphics() { return *static_cast<CD3D11*>(TalvoEngine::GetGraphics()); }
  CGUI& gui() { return *static_cast<CGUI*>(TalvoEngine::GetGUI()); }
  CCursor& cursor() { return *static_cast<CCursor*>(TalvoEngine::GetCursor()); }
  CIME& ime() { return *static_cast<CIME*>(TalvoEngine::GetIME()); }
  CApplicationUtility& overlay() { return *static_cast<CApplicationUtility*>(TalvoEngine::GetApplicationUtility()); }
  platform::window::FakeWindowBackend& window() { return *window_; }

  // One frame: the snapshot after `edit`, the input update, the overlays, the flush.
  void frame(const std::function<void(Snapshot&)>& edit = {}) {
    FakeFonts::drawn.clear();
    TexturedRectsRenderer2D::quads.clear();
    if (edit) edit(state_);
    window_->setState(state_);
    TalvoEngine::GetWindow()->update();
    clock_.advance(16);
    TalvoEngine::GetInput()->update();
    graphics().clear();
    TalvoEngine::GetGUI()->update();
    TalvoEngine::GetGUI()->draw();
    TalvoEngine::GetCursor()->draw();
    TalvoEngine::GetApplicationUtility()->draw();
    graphics().flush();
  }

  // The cursor at a client position, with the left button down or up.
  static std::function<void(Snapshot&)> mouse(int32 x, int32 y, bool leftDown) {
    return [=](Snapshot& s) {
      s.cursor = {s.client.x + x, s.client.y + y};
      s.mouseButtons = leftDown ? 1u : 0u;
    };
  }

  // The texts drawn in the last frame.
  static std::vector<String> texts() {
    std::vector<String> out;
    for (const auto& d : FakeFonts::drawn) out.push_back(d.text);
    return out;
  }

  bool ready = false;
  Snapshot state_;

private:
  platform::FakeClock clock_;
  std::unique_ptr<ScopedEnv> gpu_;
  std::unique_ptr<TalvoEngine> engine_;
  platform::window::FakeWindowBackend* window_ = nullptr;
};

} // namespace tlv::test
