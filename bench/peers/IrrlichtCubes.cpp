// The peer of the forward cube frames: N lit unit cubes in a scene graph of the third-party 3D
// engine, one cube node each, at the places of bench/render3d/Engine3D.hpp's cubeAt, 800 x 600,
// one directional light and an ambient term, no anti-aliasing, vsync off; each frame ends with its
// swap, as a game's does, after a waiting read-back of the window as the engine's headless frames
// end (readBack 1) or without (0). Run under xvfb-run (the peer draws into an X window).
#include <benchmark/benchmark.h>
#include <irrlicht.h>

#include <GL/gl.h>

#include <vector>

namespace {

using namespace irr;

// Cube i: rows of 60 across, 40 rows, 2400 to a layer, seen from (0, 0, -60).
core::vector3df cubeAt(int i) {
  return {static_cast<f32>(i % 60 - 30), static_cast<f32>((i / 60) % 40 - 20), static_cast<f32>(i / 2400)};
}

// One device for the process: the package's X11 device cannot be made again after a drop.
IrrlichtDevice* sharedDevice() {
  static IrrlichtDevice* const device = [] {
    SIrrlichtCreationParameters p;
    p.DriverType = video::EDT_OPENGL;
    p.WindowSize = {800, 600};
    p.Bits = 32;
    p.Vsync = false;
    p.AntiAlias = 0;
    return createDeviceEx(p);
  }();
  return device;
}

void IrrlichtCubeFrames(benchmark::State& state) {
  IrrlichtDevice* device = sharedDevice();
  if (!device) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  video::IVideoDriver* driver = device->getVideoDriver();
  scene::ISceneManager* scene = device->getSceneManager();
  scene->clear();
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    scene::IMeshSceneNode* cube = scene->addCubeSceneNode(1.0f, nullptr, -1, cubeAt(i));
    video::SMaterial& m = cube->getMaterial(0);
    m.Lighting = true;
    m.AmbientColor = m.DiffuseColor = video::SColor(255, 204, 102, 51);
  }
  scene->setAmbientLight(video::SColorf(0.1f, 0.1f, 0.1f));
  scene::ILightSceneNode* light = scene->addLightSceneNode();
  light->setLightType(video::ELT_DIRECTIONAL);
  light->setRotation(core::vector3df(-0.1f, -0.5f, 0.9f).getHorizontalAngle());
  light->getLightData().DiffuseColor = video::SColorf(1, 1, 1);
  scene::ICameraSceneNode* camera = scene->addCameraSceneNode(nullptr, {0, 0, -60}, {0, 0, 0});
  camera->setFOV(60.0f * core::DEGTORAD);
  camera->setNearValue(0.1f);
  camera->setFarValue(1000.0f);
  camera->setAspectRatio(800.0f / 600.0f);
  const bool readBack = state.range(1) != 0;
  std::vector<unsigned char> pixels(800 * 600 * 4);
  const auto frame = [&](bool read) {
    device->run();
    driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    scene->drawAll();
    if (read) glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    driver->endScene();
  };
  frame(readBack);
  for (auto _ : state) {
    frame(readBack);
    benchmark::DoNotOptimize(pixels.data());
  }
  // The picture of the last frame, drawn again and read.
  frame(true);
  size_t lit = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] != 0;
  state.counters["lit pixels"] = static_cast<double>(lit);
}
BENCHMARK(IrrlichtCubeFrames)
    ->ArgNames({"N", "readBack"})
    ->ArgsProduct({{100, 1000, 10000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace
