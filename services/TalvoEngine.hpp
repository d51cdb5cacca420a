/*
 * Gives each component interface a slot number at compile time and offers typed access to whatever
 * sits in that slot. The order of one type list decides everything else: the slot numbers, the
 * tuples of pointers, factories and deleters, and the order of creation and deletion. A caller
 * fills a Factories object and constructs the engine from it; from then on code anywhere reaches a
 * component through Get() or a named getter. Both can return null, so callers have to check.
 */
#pragma once
// The engine object: the registry of the components, one owning pointer per slot, created in
// slot order 0 to 52 and deleted in reverse; reachable through one process-wide pointer. It
// knows the components by their interfaces only.
#include <atomic>
#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>

namespace tlv {

// Declarations are enough here because the engine stores only pointers. Code that calls a
// component, or passes its factory to set(), needs the full interface.
class ITalvoCommandLine;
class ITalvoConfig;
class ITalvoLogger;
class ITalvoSystem;
class ITalvoSplash;
class ITalvoFileMonitor;
class ITalvoSIMD;
class ITalvoGDIPlus;
class ITalvoObjectDetection;
class ITalvoQR;
class ITalvoSoundTouch;
class ITalvoMF;
class ITalvoMP3;
class ITalvoFFT;
class ITalvoInternet;
class ITalvoNetwork;
class ITalvoMidi;
class ITalvoWindow;
class ITalvoNotifier;
class ITalvoMessageBox;
class ITalvoClipboard;
class ITalvoDragdrop;
class ITalvoDialog;
class ITalvoProfiler;
class ITalvoSpeech;
class ITalvoIME;
class ITalvoInput;
class ITalvoKinectV1;
class ITalvoKinectV2;
class ITalvoTobiiEyeX;
class ITalvoSound;
class ITalvoMediaPlayer;
class ITalvoGraphics;
class ITalvoTexture;
class ITalvoShader;
class ITalvoInputLayout;
class ITalvoRenderer2D;
class ITalvoFullScreenTriangle;
class ITalvoFont;
class ITalvoGUI;
class ITalvoCursor;
class ITalvoWebcam;
class ITalvoMesh;
class ITalvoPrimitive;
class ITalvoModel;
class IDeferredRenderer;
class IForwardRenderer;
class IShadowRenderer;
class ITalvoPostEffect;
class ITalvoEffect;
class ITalvoAsset;
class ITalvoApplicationUtility;
class ITalvoAddon;

namespace detail {

// Builds its tuples from one list of types, so index N means the same component in each of them.
// Inserting an interface in the middle shifts the slot of every one after it, and with it the
// order of creation and deletion.
template <class... Interfaces>
struct ComponentList {
  static constexpr std::size_t Count = sizeof...(Interfaces);
  using Pointers = std::tuple<Interfaces*...>;
  using Factories = std::tuple<std::function<Interfaces*()>...>;
  using Deleters = std::tuple<void (*)(Interfaces*)...>;
  // The reverse of SlotOf: from a slot number back to the interface type.
  template <std::size_t N>
  using At = std::tuple_element_t<N, std::tuple<Interfaces...>>;

  template <class I>
  static constexpr std::size_t SlotOf = [] {
    // One flag per interface, true where the type is I. For ITalvoConfig the flags start with
    // false, true, and the search stops at 1.
    constexpr bool matches[] = {std::is_same_v<I, Interfaces>...};
    std::size_t slot = 0;
    while (slot < Count && !matches[slot]) ++slot;
    // A type that is not in the list ends at Count, one past the last slot, so a std::get with it
    // does not compile.
    return slot;
  }();
};

// The components in slot order.
using EngineComponents =
    ComponentList<ITalvoCommandLine, ITalvoConfig, ITalvoLogger, ITalvoSystem, ITalvoSplash, ITalvoFileMonitor,
                  ITalvoSIMD, ITalvoGDIPlus, ITalvoObjectDetection, ITalvoQR, ITalvoSoundTouch, ITalvoMF, ITalvoMP3,
                  ITalvoFFT, ITalvoInternet, ITalvoNetwork, ITalvoMidi, ITalvoWindow, ITalvoNotifier, ITalvoMessageBox,
                  ITalvoClipboard, ITalvoDragdrop, ITalvoDialog, ITalvoProfiler, ITalvoSpeech, ITalvoIME, ITalvoInput,
                  ITalvoKinectV1, ITalvoKinectV2, ITalvoTobiiEyeX, ITalvoSound, ITalvoMediaPlayer, ITalvoGraphics,
                  ITalvoTexture, ITalvoShader, ITalvoInputLayout, ITalvoRenderer2D, ITalvoFullScreenTriangle,
                  ITalvoFont, ITalvoGUI, ITalvoCursor, ITalvoWebcam, ITalvoMesh, ITalvoPrimitive, ITalvoModel,
                  IDeferredRenderer, IForwardRenderer, IShadowRenderer, ITalvoPostEffect, ITalvoEffect, ITalvoAsset,
                  ITalvoApplicationUtility, ITalvoAddon>;

} // namespace detail

// Ownership belongs to the object, lookup to the static functions, so users of a component need no
// reference to the engine.
class TalvoEngine {
public:
  // 53 with the present list, which makes 52 the last slot.
  static constexpr std::size_t ComponentCount = detail::EngineComponents::Count;
  template <class I>
  static constexpr std::size_t SlotOf = detail::EngineComponents::SlotOf<I>;
  template <std::size_t N>
  using InterfaceAt = detail::EngineComponents::At<N>;

  // One factory per slot; each creates its implementation and runs only its constructor. What a
  // factory made is deleted as its interface. The engine's own implementations: EngineFactories().
  class Factories {
  public:
    // Writes the factory and its deleter together, so that a slot filled by the one can be emptied
    // by the other. A second call for the same interface replaces the first. A lambda does not
    // deduce I, so callers name it: set<ITalvoLogger>(...).
    template <class I>
    void set(std::function<I*()> factory) {
      std::get<SlotOf<I>>(factories_) = std::move(factory);
      std::get<SlotOf<I>>(deleters_) = [](I* component) { delete component; };
    }
    // The function is empty when nothing was set for the slot; calling it then throws
    // std::bad_function_call, so test it first.
    template <class I>
    const std::function<I*()>& get() const {
      return std::get<SlotOf<I>>(factories_);
    }

    // Test seam: called with each slot number right after that slot's component was deleted.
    std::function<void(std::size_t slot)> afterDelete;

  private:
    // Lets the engine read both tuples by slot number; other code goes through set() and get(),
    // which keeps the pairs matched.
    friend class TalvoEngine;
    detail::EngineComponents::Factories factories_;
    // Null until set() fills them. The engine calls a deleter only for a slot that holds a
    // component, and such a slot had its factory, and so its deleter, from set().
    detail::EngineComponents::Deleters deleters_{};
  };

  // Calls the factories in slot order (a slot without one stays null), then publishes the engine.
  explicit TalvoEngine(const Factories& factories);
  // Deletes the components in reverse slot order, then withdraws the engine.
  ~TalvoEngine();
  // A copy would own the same components and delete them a second time.
  TalvoEngine(const TalvoEngine&) = delete;
  TalvoEngine& operator=(const TalvoEngine&) = delete;

  // The engine from the end of its construction to the end of its destruction, else null.
  static TalvoEngine* Instance() noexcept { return instance_.load(std::memory_order_acquire); }

  // The component of slot SlotOf<I>; null without an engine and once the slot was deleted.
  template <class I>
  static I* Get() noexcept {
    // Read once, so that the null test and the access use the same engine. The acquire load pairs
    // with the release store in the constructor: a thread that sees the pointer also sees the
    // filled slots. The slots themselves are plain pointers, so other threads must have stopped
    // calling this before the engine is destroyed.
    TalvoEngine* engine = Instance();
    return engine ? std::get<SlotOf<I>>(engine->slots_) : nullptr;
  }

  // Shorthands for Get() with the interface filled in. Nothing is cached, so a getter that
  // returned a component earlier gives null once its slot has been emptied.
  static ITalvoCommandLine* GetCommandLine() { return Get<ITalvoCommandLine>(); }
  static ITalvoConfig* GetConfig() { return Get<ITalvoConfig>(); }
  static ITalvoLogger* GetLogger() { return Get<ITalvoLogger>(); }
  static ITalvoSystem* GetSystem() { return Get<ITalvoSystem>(); }
  static ITalvoSplash* GetSplash() { return Get<ITalvoSplash>(); }
  static ITalvoFileMonitor* GetFileMonitor() { return Get<ITalvoFileMonitor>(); }
  static ITalvoSIMD* GetSIMD() { return Get<ITalvoSIMD>(); }
  static ITalvoGDIPlus* GetGDIPlus() { return Get<ITalvoGDIPlus>(); }
  static ITalvoObjectDetection* GetObjectDetection() { return Get<ITalvoObjectDetection>(); }
  static ITalvoQR* GetQR() { return Get<ITalvoQR>(); }
  static ITalvoSoundTouch* GetSoundTouch() { return Get<ITalvoSoundTouch>(); }
  static ITalvoMF* GetMF() { return Get<ITalvoMF>(); }
  static ITalvoMP3* GetMP3() { return Get<ITalvoMP3>(); }
  static ITalvoFFT* GetFFT() { return Get<ITalvoFFT>(); }
  static ITalvoInternet* GetInternet() { return Get<ITalvoInternet>(); }
  static ITalvoNetwork* GetNetwork() { return Get<ITalvoNetwork>(); }
  static ITalvoMidi* GetMidi() { return Get<ITalvoMidi>(); }
  static ITalvoWindow* GetWindow() { return Get<ITalvoWindow>(); }
  static ITalvoNotifier* GetNotifier() { return Get<ITalvoNotifier>(); }
  static ITalvoMessageBox* GetMessageBox() { return Get<ITalvoMessageBox>(); }
  static ITalvoClipboard* GetClipboard() { return Get<ITalvoClipboard>(); }
  static ITalvoDragdrop* GetDragdrop() { return Get<ITalvoDragdrop>(); }
  static ITalvoDialog* GetDialog() { return Get<ITalvoDialog>(); }
  static ITalvoProfiler* GetProfiler() { return Get<ITalvoProfiler>(); }
  static ITalvoSpeech* GetSpeech() { return Get<ITalvoSpeech>(); }
  static ITalvoIME* GetIME() { return Get<ITalvoIME>(); }
  static ITalvoInput* GetInput() { return Get<ITalvoInput>(); }
  static ITalvoKinectV1* GetKinectV1() { return Get<ITalvoKinectV1>(); }
  static ITalvoKinectV2* GetKinectV2() { return Get<ITalvoKinectV2>(); }
  static ITalvoTobiiEyeX* GetTobiiEyeX() { return Get<ITalvoTobiiEyeX>(); }
  static ITalvoSound* GetSound() { return Get<ITalvoSound>(); }
  static ITalvoMediaPlayer* GetMediaPlayer() { return Get<ITalvoMediaPlayer>(); }
  static ITalvoGraphics* GetGraphics() { return Get<ITalvoGraphics>(); }
  static ITalvoTexture* GetTexture() { return Get<ITalvoTexture>(); }
  static ITalvoShader* GetShader() { return Get<ITalvoShader>(); }
  static ITalvoInputLayout* GetInputLayout() { return Get<ITalvoInputLayout>(); }
  static ITalvoRenderer2D* GetRenderer2D() { return Get<ITalvoRenderer2D>(); }
  static ITalvoFullScreenTriangle* GetFullScreenTriangle() { return Get<ITalvoFullScreenTriangle>(); }
  static ITalvoFont* GetFont() { return Get<ITalvoFont>(); }
  static ITalvoGUI* GetGUI() { return Get<ITalvoGUI>(); }
  static ITalvoCursor* GetCursor() { return Get<ITalvoCursor>(); }
  static ITalvoWebcam* GetWebcam() { return Get<ITalvoWebcam>(); }
  static ITalvoMesh* GetMesh() { return Get<ITalvoMesh>(); }
  static ITalvoPrimitive* GetPrimitive() { return Get<ITalvoPrimitive>(); }
  static ITalvoModel* GetModel() { return Get<ITalvoModel>(); }
  static IDeferredRenderer* GetDeferredRenderer() { return Get<IDeferredRenderer>(); }
  static IForwardRenderer* GetForwardRenderer() { return Get<IForwardRenderer>(); }
  static IShadowRenderer* GetShadowRenderer() { return Get<IShadowRenderer>(); }
  static ITalvoPostEffect* GetPostEffect() { return Get<ITalvoPostEffect>(); }
  static ITalvoEffect* GetEffect() { return Get<ITalvoEffect>(); }
  static ITalvoAsset* GetAsset() { return Get<ITalvoAsset>(); }
  static ITalvoApplicationUtility* GetApplicationUtility() { return Get<ITalvoApplicationUtility>(); }
  static ITalvoAddon* GetAddon() { return Get<ITalvoAddon>(); }

private:
  // N runs from 0 to ComponentCount - 1. This template and destroy() can be defined in the source
  // file because only the constructor and the destructor, which are there too, use them.
  template <std::size_t... N>
  void construct(const Factories& factories, std::index_sequence<N...>);
  template <std::size_t... N>
  void destroy(std::index_sequence<N...>);

  // Owning pointers. The braces set them all to null, which is what a slot without a factory
  // keeps.
  detail::EngineComponents::Pointers slots_{};
  // A copy of the deleters, so the Factories object may go away once the constructor has returned.
  detail::EngineComponents::Deleters deleters_{};
  // Static, so it is shared by all engines: each constructor replaces it before the first factory
  // runs, and it stays set after the destructor.
  static inline std::function<void(std::size_t)> afterDelete_;
  // Room for one engine: constructing a second would redirect every lookup to it, and destroying
  // either would reset the pointer to null.
  static inline std::atomic<TalvoEngine*> instance_{nullptr};
};

} // namespace tlv
