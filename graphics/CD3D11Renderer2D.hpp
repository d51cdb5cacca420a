/*
 * Declares the abstract 2D drawing interface and its Direct3D 11 implementation. Most state calls
 * go straight to the command list and the matching getters read it back, so they report recorded
 * state and do not query the device. The current transform is kept in the renderer itself, beside
 * a transform stack. Shapes, sprites and quads share one geometry buffer and one command list,
 * which `flush` consumes together. `init` must therefore succeed before a frame is drawn, and a
 * change to how geometry is stored has to be matched in the records that refer to it.
 */
#pragma once
// The 2D renderer component (engine slot 36): every 2D drawing call of the program appends
// vertices, indices and state records here; once per frame `flush` uploads the geometry batch by
// batch and replays the records on the device.
#include <array>
#include <span>

#include "core/Array.hpp"
#include "core/Color.hpp"
#include "core/Geometry.hpp"
#include "core/Mat3x2.hpp"
#include "core/Optional.hpp"
#include "graphics/InputLayout.hpp"
#include "graphics/PipelineState.hpp"
#include "graphics/RenderServices.hpp"
#include "graphics/RenderTexture.hpp"
#include "graphics/Renderer2DBuffer.hpp"
#include "graphics/Renderer2DCommandList.hpp"
#include "graphics/Shader.hpp"
#include "graphics/Sprite.hpp"
#include "graphics/Tessellation.hpp"
#include "graphics/Texture.hpp"
#include "graphics/TextureRegion.hpp"
#include "graphics/Vertex2D.hpp"

namespace tlv {

class ITalvoGraphics;
class ITalvoTexture;
class ITalvoShader;
class ITalvoInputLayout;
class ITalvoProfiler;

class ITalvoRenderer2D {
public:
  // Virtual so that deleting a renderer through an interface pointer also runs the derived
  // destructor and releases the members it owns.
  virtual ~ITalvoRenderer2D() = default;
  virtual bool init() = 0;
  // Always false: the renderer is flushed every frame.
  virtual bool isEmpty() const = 0;
  virtual void flush() = 0;
  virtual void resetCommands() = 0;

  virtual void pushTransform(const Mat3x2& transform) = 0;
  virtual void popTransform() = 0;
  virtual void setTransform(const Mat3x2& transform) = 0;
  // Returned by value: changing the result does not alter the renderer until it is handed back
  // through `setTransform`.
  virtual Mat3x2 getTransform() const = 0;
  // Depth is a 16-bit integer, so it ranges from 0 to 65535. It is passed together with the
  // transform and target size when the vertex shader's constants are made, so it is not stored in
  // the matrix.
  virtual void setDepthValue(uint16 value) = 0;
  virtual uint16 getDepthValue() const = 0;
  // The implementation takes this from the command list, whereas `getTransform` reads a member of
  // the renderer. Code that changes how transforms are set must keep both places in step.
  virtual float getMaxScaling() const = 0;
  virtual void setBlendState(const BlendState& state) = 0;
  virtual BlendState getBlendState() const = 0;
  virtual void setRasterizerState(const RasterizerState& state) = 0;
  virtual RasterizerState getRasterizerState() const = 0;
  virtual void setDepthStencilState(const DepthStencilState& state) = 0;
  virtual DepthStencilState getDepthStencilState() const = 0;
  // Separate from the depth-stencil state because Direct3D 11 also takes the reference value as
  // its own argument when that state is bound. The type limits it to 0 to 255, matching 8-bit
  // stencil formats.
  virtual void setStencilRef(uint8 value) = 0;
  virtual uint8 getStencilRef() const = 0;
  // Stage 0 is the vertex stage, 1 the pixel stage; other stages are ignored.
  virtual void setSamplerState(uint32 stage, uint32 slot, const SamplerState& state) = 0;
  // The eight keys of stage 0 (vertex), or of the pixel stage for any other value.
  virtual std::array<SamplerState, 8> getSamplerStates(uint32 stage) const = 0;
  // In Direct3D 11 a scissor rectangle clips only while the bound rasterizer state enables
  // scissoring, so the two settings have to be considered together.
  virtual void setScissorRect(const Rect& rect) = 0;
  virtual Rect getScissorRect() const = 0;
  virtual void setTexture(uint32 stage, uint32 slot, const Texture& texture) = 0;
  // Also empties pixel-shader texture slot 0, so a target is never its own input.
  virtual void setRenderTarget(const RenderTexture& target) = 0;
  // At the start of a frame the back buffer, which stands for the 2D scene target.
  virtual Texture getRenderTarget() const = 0;
  virtual bool setCustomVS(const VertexShader& shader) = 0;
  virtual void resetVS() = 0;
  // Quads from the quad index buffer for a custom vertex shader; at most 10000.
  virtual bool drawQuadsWithTexture(uint32 quadCount, const Texture& texture) = 0;
  virtual bool drawQuads(uint32 quadCount) = 0;
  virtual bool setCustomPS(const PixelShader& shader) = 0;
  virtual void resetPS() = 0;
  // The length is a count of vectors, not bytes. Direct3D 11 lays constant buffers out in 16-byte
  // vectors, so a 4x4 float matrix of 64 bytes counts as 4.
  virtual void setConstantBuffer(uint32 stage, uint32 slot, const ConstantBufferBase& buffer, const void* data,
                                 uint32 vectorCount) = 0;

  virtual void addTriangle(const std::array<Vec2, 3>& triangle, const std::array<Color, 3>& colors) = 0;
  virtual void addTriangle(const std::array<Vec2, 3>& triangle, const Color& color) = 0;
  // Two colours, one for each end of the line, whereas the triangle overload takes three and the
  // rectangle and quad overloads take four, one for each corner.
  virtual void addLine(const Float2& begin, const Float2& end, float thickness, const std::array<Color, 2>& colors) = 0;
  virtual void addRect(const FloatRect& rect, const std::array<Color, 4>& colors) = 0;
  virtual void addRect(const FloatRect& rect, const Color& color) = 0;
  // The rectangle is the inner edge, so the frame lies outside it: an inner edge of 100 by 50 with
  // thickness 4 reaches out to 108 by 58.
  virtual void addRectFrame(const FloatRect& innerEdge, float thickness, const Color& color) = 0;
  // quality: 0 automatic (textured while small on screen), 1 tessellated, 2 textured.
  virtual void addCircle(const Float2& center, float r, uint32 quality, const Color& color) = 0;
  // As with `addRectFrame`, the size given is the inner one: inner radius 20 and thickness 3 put
  // the outer edge at radius 23.
  virtual void addCircleFrame(const Float2& center, float innerRadius, float thickness, const Color& color) = 0;
  virtual void addCirclePie(const Float2& center, float r, float startAngle, float angle, const Color& color) = 0;
  virtual void addCircleArc(const Float2& center, float innerRadius, float startAngle, float angle, float thickness,
                            const Color& color) = 0;
  virtual void addEllipse(const Float2& center, float rx, float ry, const Color& color) = 0;
  virtual void addEllipseFrame(const Float2& center, float rx, float ry, float thickness, const Color& color) = 0;
  virtual void addQuad(const FloatQuad& quad, const std::array<Color, 4>& colors) = 0;
  virtual void addQuad(const FloatQuad& quad, const Color& color) = 0;
  // The points are a plain pointer with a count, so the caller must guarantee that `count`
  // elements are readable. A closed string also joins the last point to the first: four points
  // make three segments when open and four when closed.
  virtual void addLineString(const Vec2* points, uint32 count, const Optional<Float2>& offset, float thickness,
                             const Color& color, bool closed) = 0;
  // Each element points to a position, so the points may lie scattered, for instance inside larger
  // structures, without being gathered into an array first. Neither the span nor its pointers own
  // anything, so the positions must stay alive during the call. The indices count places in this
  // span, starting from 0.
  virtual void addShapeTransformed(std::span<const Vec2* const> points, float s, float c, const Float2& translation,
                                   std::span<const uint32> indices, std::span<const Color> colors,
                                   uint32 colorMode) = 0;
  // Takes the positions themselves in one contiguous block, where `addShapeTransformed` takes
  // pointers to them. The rest of the argument list is the same, so the choice depends only on how
  // the caller stores its points.
  virtual void addShapeTransformed2(std::span<const Vec2> points, float s, float c, const Float2& translation,
                                    std::span<const uint32> indices, std::span<const Color> colors,
                                    uint32 colorMode) = 0;
  // Has an optional offset where the transformed variants require a translation. Points are again
  // passed through pointers, and `addShape2` is the contiguous counterpart.
  virtual void addShape(std::span<const Vec2* const> points, const Optional<Float2>& offset,
                        std::span<const uint32> indices, std::span<const Color> colors, uint32 colorMode) = 0;
  virtual void addShape2(std::span<const Vec2> points, const Optional<Float2>& offset, std::span<const uint32> indices,
                         std::span<const Color> colors, uint32 colorMode) = 0;
  // The quad's corners are free, but the texture area is a rectangle. A rotated or skewed quad can
  // therefore be filled only from an upright part of the texture.
  virtual void addTexturedQuad(const Texture& texture, const FloatQuad& quad, const FloatRect& uv,
                               const Color& color) = 0;
  virtual void addTexturedRect(const Texture& texture, const FloatRect& rect, const FloatRect& uv,
                               const Color& color) = 0;
  // The range is counted in indices, not triangles or vertices. In a triangle list with six
  // indices per quad, the second quad alone is `firstIndex` 6 with `indexCount` 6. The optional
  // arguments let a caller leave out a texture, offset or colour, which differs from passing an
  // empty texture or a zero value.
  virtual void addSpriteRange(const Optional<Texture>& texture, const Sprite& sprite, uint32 firstIndex,
                              uint32 indexCount, const Optional<Float2>& offset, const Optional<Color>& color) = 0;
  virtual void addSprite(const Optional<Texture>& texture, const Sprite& sprite, const Optional<Float2>& offset,
                         const Optional<Color>& color) = 0;
  virtual Texture getCircleTexture() const = 0;
  virtual Texture getBoxShadowTexture() const = 0;
};

// Implements the interface over a command list and a geometry buffer. Short accessors are inline
// forwards; the calls that involve geometry, textures, samplers or constants are defined out of
// line.
class CD3D11Renderer2D : public ITalvoRenderer2D {
public:
  CD3D11Renderer2D();
  ~CD3D11Renderer2D() override;

  // Takes the engine's render services.
  bool init() override;
  // As init, with the services given; false unless they are complete.
  bool init(const RenderServices& services);
  bool isEmpty() const override { return false; }
  void flush() override;
  void resetCommands() override;

  void pushTransform(const Mat3x2& transform) override;
  void popTransform() override;
  void setTransform(const Mat3x2& transform) override;
  // Reads the renderer's own copy, so the cost does not depend on the stack or on the number of
  // records.
  Mat3x2 getTransform() const override { return currentTransform_; }
  void setDepthValue(uint16 value) override { commandList_.setDepthValue(value); }
  uint16 getDepthValue() const override { return commandList_.depthValue(); }
  float getMaxScaling() const override { return commandList_.maxScaling(); }
  void setBlendState(const BlendState& state) override { commandList_.setBlendState(state); }
  BlendState getBlendState() const override { return commandList_.blendState(); }
  void setRasterizerState(const RasterizerState& state) override { commandList_.setRasterizerState(state); }
  RasterizerState getRasterizerState() const override { return commandList_.rasterizerState(); }
  void setDepthStencilState(const DepthStencilState& state) override { commandList_.setDepthStencilState(state); }
  DepthStencilState getDepthStencilState() const override { return commandList_.depthStencilState(); }
  void setStencilRef(uint8 value) override { commandList_.setStencilRef(value); }
  uint8 getStencilRef() const override { return commandList_.stencilRef(); }
  void setSamplerState(uint32 stage, uint32 slot, const SamplerState& state) override;
  std::array<SamplerState, 8> getSamplerStates(uint32 stage) const override;
  void setScissorRect(const Rect& rect) override { commandList_.setScissorRect(rect); }
  Rect getScissorRect() const override { return commandList_.scissorRect(); }
  void setTexture(uint32 stage, uint32 slot, const Texture& texture) override;
  void setRenderTarget(const RenderTexture& target) override;
  // This is the target most recently held by the command list, which need not be the one bound on
  // the device, because the records are replayed later in `flush`.
  Texture getRenderTarget() const override { return commandList_.renderTarget(); }
  // The command list decides whether the shader is accepted and its answer is passed on unchanged.
  // Callers should test it before issuing quads that rely on that shader.
  bool setCustomVS(const VertexShader& shader) override { return commandList_.setCustomVS(shader); }
  void resetVS() override { commandList_.resetVS(); }
  bool drawQuadsWithTexture(uint32 quadCount, const Texture& texture) override;
  bool drawQuads(uint32 quadCount) override;
  bool setCustomPS(const PixelShader& shader) override { return commandList_.setCustomPS(shader); }
  void resetPS() override { commandList_.resetPS(); }
  void setConstantBuffer(uint32 stage, uint32 slot, const ConstantBufferBase& buffer, const void* data,
                         uint32 vectorCount) override;

  void addTriangle(const std::array<Vec2, 3>& triangle, const std::array<Color, 3>& colors) override;
  void addTriangle(const std::array<Vec2, 3>& triangle, const Color& color) override;
  void addLine(const Float2& begin, const Float2& end, float thickness, const std::array<Color, 2>& colors) override;
  void addRect(const FloatRect& rect, const std::array<Color, 4>& colors) override;
  void addRect(const FloatRect& rect, const Color& color) override;
  void addRectFrame(const FloatRect& innerEdge, float thickness, const Color& color) override;
  void addCircle(const Float2& center, float r, uint32 quality, const Color& color) override;
  void addCircleFrame(const Float2& center, float innerRadius, float thickness, const Color& color) override;
  void addCirclePie(const Float2& center, float r, float startAngle, float angle, const Color& color) override;
  void addCircleArc(const Float2& center, float innerRadius, float startAngle, float angle, float thickness,
                    const Color& color) override;
  void addEllipse(const Float2& center, float rx, float ry, const Color& color) override;
  void addEllipseFrame(const Float2& center, float rx, float ry, float thickness, const Color& color) override;
  void addQuad(const FloatQuad& quad, const std::array<Color, 4>& colors) override;
  void addQuad(const FloatQuad& quad, const Color& color) override;
  void addLineString(const Vec2* points, uint32 count, const Optional<Float2>& offset, float thickness,
                     const Color& color, bool closed) override;
  void addShapeTransformed(std::span<const Vec2* const> points, float s, float c, const Float2& translation,
                           std::span<const uint32> indices, std::span<const Color> colors, uint32 colorMode) override;
  void addShapeTransformed2(std::span<const Vec2> points, float s, float c, const Float2& translation,
                            std::span<const uint32> indices, std::span<const Color> colors, uint32 colorMode) override;
  void addShape(std::span<const Vec2* const> points, const Optional<Float2>& offset, std::span<const uint32> indices,
                std::span<const Color> colors, uint32 colorMode) override;
  void addShape2(std::span<const Vec2> points, const Optional<Float2>& offset, std::span<const uint32> indices,
                 std::span<const Color> colors, uint32 colorMode) override;
  void addTexturedQuad(const Texture& texture, const FloatQuad& quad, const FloatRect& uv, const Color& color) override;
  void addTexturedRect(const Texture& texture, const FloatRect& rect, const FloatRect& uv, const Color& color) override;
  void addSpriteRange(const Optional<Texture>& texture, const Sprite& sprite, uint32 firstIndex, uint32 indexCount,
                      const Optional<Float2>& offset, const Optional<Color>& color) override;
  void addSprite(const Optional<Texture>& texture, const Sprite& sprite, const Optional<Float2>& offset,
                 const Optional<Color>& color) override;
  Texture getCircleTexture() const override { return circleTexture_; }
  Texture getBoxShadowTexture() const override { return boxShadowTexture_; }

  // The frame's records and geometry (tests and benchmarks).
  const Renderer2DCommandList& commandList() const { return commandList_; }
  // Like `commandList()`, this returns a reference to live data. It is valid only as long as the
  // renderer, and its contents change as drawing and flushing go on.
  const Renderer2DBuffer& buffer() const { return buffer_; }

private:
  // Only declared here, which keeps its definition out of the header. As a nested class it can
  // reach the renderer's private members without a friend declaration.
  class Replay;
  tessellation::Target target();
  // Takes the same inputs as `detail::spriteTransformRows`, whose two rows of four floats have the
  // shape of `SpriteConstants`. The result depends on all three arguments, so a new target size or
  // depth value calls for new constants even when the transform is unchanged.
  void writeTransformConstants(const Mat3x2& t, const Size& targetSize, uint16 depthValue);
  void uploadTransformConstants();

  // Declared first and so destroyed last, since C++ destroys members in reverse order. The
  // layouts, textures, shader and buffers below are gone before the services are; keep that in
  // mind when reordering members.
  RenderServices services_;
  InputLayout inputLayout2D_;
  InputLayout quadInputLayout_;
  Texture circleTexture_;
  Texture boxShadowTexture_;
  Texture noTexture_; // made once: an empty Texture() allocates its handle
  // The textured program without the vertex colour (internal resource).
  static constexpr uint32 PlainTexturedResource = 64860;
  PixelShader plainTextured_;
  // Belongs with `commandList_`: the records describe how this geometry is drawn, so emptying or
  // reordering one without the other would leave records that point at the wrong vertices or
  // indices.
  Renderer2DBuffer buffer_;
  Renderer2DCommandList commandList_;
  ConstantBufferBase spriteConstantBuffer_;
  // Two rows of four floats make 32 bytes, exactly two 16-byte constant vectors, so no padding is
  // added. A new field must keep the size a multiple of 16 and agree with what the shader reads.
  struct alignas(16) SpriteConstants {
    float rows[2][4];
  } spriteConstants_{}, writtenConstants_{};
  // Starts false because both constant copies start zeroed and would compare equal before anything
  // had reached the device.
  bool constantsOnGPU_ = false;
  // Order matters when entries are combined with `detail::multiply`, where the left matrix applies
  // first. With A scaling by 2 and B moving x by 10, x = 1 becomes 12 under A × B but 22 under B ×
  // A.
  Array<Mat3x2> transformStack_;
  Mat3x2 currentTransform_;
  // Working storage kept as members so that the same two arrays can serve successive calls. A
  // method that fills one must not call another that uses it before it has finished reading.
  Array<Float2> scratchA_;
  Array<Float2> scratchB_;
};

namespace detail {
// A × B in the row-vector convention: A applies first.
Mat3x2 multiply(const Mat3x2& a, const Mat3x2& b);
// The two rows of the sprite vertex shader's g_transform for transform T on a W x H target.
std::array<std::array<float, 4>, 2> spriteTransformRows(const Mat3x2& t, const Size& targetSize, uint16 depthValue);
} // namespace detail

} // namespace tlv
