#pragma once
// The graphics component (engine slot 32): the device, the multisample setting, the swap chain,
// the render targets and the four state caches; the frame flush and present.
#include <memory>

#include "core/Geometry.hpp"
#include "graphics/D3D11Device.hpp"
#include "graphics/D3D11RenderTarget.hpp"
#include "graphics/D3D11SwapChain.hpp"
#include "graphics/GraphicsPasses.hpp"
#include "graphics/StateCache.hpp"

namespace tlv {

class ITalvoGraphics {
public:
  virtual ~ITalvoGraphics() = default;
  virtual bool init() = 0;
  virtual D3D11Device* getDevice() = 0;
  virtual D3D11MultiSample* getMultiSample() = 0;
  virtual D3D11SwapChain* getSwapChain() = 0;
  virtual D3D11RenderTarget* getRenderTarget() = 0;
  virtual D3D11BlendState* getBlendState() = 0;
  virtual D3D11RasterizerState* getRasterizerState() = 0;
  virtual D3D11DepthStencilState* getDepthStencilState() = 0;
  virtual D3D11SamplerState* getSamplerState() = 0;
  virtual bool present() = 0;
  virtual bool clear() = 0;
  virtual bool resizeBuffers(const Size& size) = 0;
  virtual bool flush() = 0;
  virtual bool flush2D() = 0;
};

class CD3D11 : public ITalvoGraphics {
public:
  static constexpr Size InitialSize{640, 480};

  CD3D11();
  ~CD3D11() override;

  bool init() override;
  // As init, with the configuration given (tests); outputWindow as SwapChainDesc's, null: the
  // window component's.
  bool init(const D3D11Device::Settings& settings, void* outputWindow = nullptr);
  D3D11Device* getDevice() override { return device_.get(); }
  D3D11MultiSample* getMultiSample() override { return multiSample_.get(); }
  D3D11SwapChain* getSwapChain() override { return swapChain_.get(); }
  D3D11RenderTarget* getRenderTarget() override { return renderTarget_.get(); }
  D3D11BlendState* getBlendState() override { return blendState_.get(); }
  D3D11RasterizerState* getRasterizerState() override { return rasterizerState_.get(); }
  D3D11DepthStencilState* getDepthStencilState() override { return depthStencilState_.get(); }
  D3D11SamplerState* getSamplerState() override { return samplerState_.get(); }
  bool present() override;
  bool clear() override;
  bool resizeBuffers(const Size& size) override;
  bool flush() override;
  bool flush2D() override;

  // The passes init and the flush drive (the composition root hands in the engine's); without
  // them the flush draws nothing.
  void setPasses(std::unique_ptr<GraphicsPasses> passes);
  // What the swap chain records into (the composition root's media writers); none by default.
  void setRecorders(FrameRecorderMakers makers);

private:
  bool initAfterDevice(void* outputWindow);
  bool initComponents();

  std::unique_ptr<D3D11Device> device_;
  std::unique_ptr<D3D11MultiSample> multiSample_;
  std::unique_ptr<D3D11SwapChain> swapChain_;
  std::unique_ptr<D3D11RenderTarget> renderTarget_;
  std::unique_ptr<D3D11BlendState> blendState_;
  std::unique_ptr<D3D11RasterizerState> rasterizerState_;
  std::unique_ptr<D3D11DepthStencilState> depthStencilState_;
  std::unique_ptr<D3D11SamplerState> samplerState_;
  std::unique_ptr<GraphicsPasses> passes_;
  FrameRecorderMakers recorders_;
};

} // namespace tlv

// Hints for hybrid-graphics drivers to pick the discrete GPU; no code reads them.
extern "C" {
extern tlv::uint32 NvOptimusEnablement;
extern tlv::uint32 AmdPowerXpressRequestHighPerformance;
}
