// The same pictures as the scene benchmark's bare rows, drawn as an SFML program draws them:
// the title's six textures as sprites, and the moving sprites from one vertex array in one
// call; vsync off, each frame cleared first.
#include <SFML/Graphics.hpp>

#include <memory>
#include <vector>

#include "bench/game/ChildRows.hpp"
#include "bench/game/SceneFrames.hpp"
#include "bench/peers/Peers.hpp"

namespace peers {
namespace {

using namespace scenes;

struct Sfml {
  sf::RenderWindow window{sf::VideoMode(Width, Height), "sfml", sf::Style::Titlebar | sf::Style::Close};
  std::vector<std::unique_ptr<sf::Texture>> textures;
  std::vector<sf::Sprite> title;
  sf::Texture sprite;

  Sfml() {
    window.setVerticalSyncEnabled(false);
    window.setFramerateLimit(0);
    for (const Placed& p : TitlePicture) {
      auto& t = textures.emplace_back(std::make_unique<sf::Texture>());
      t->loadFromFile(p.file);
      sf::Sprite s(*t);
      s.setPosition(static_cast<float>(p.x), static_cast<float>(p.y));
      title.push_back(s);
    }
    sf::Image image;
    image.create(SpriteSize, SpriteSize, sf::Color(200, 100, 50));
    sprite.loadFromImage(image);
  }
  void endFrame() {
    window.display();
    sf::Event e;
    while (window.pollEvent(e)) {}
  }
};

std::unique_ptr<Sfml> sfml;

void SfmlTitle(benchmark::State& state) {
  const auto frame = [] {
    sfml->window.clear();
    for (const sf::Sprite& s : sfml->title) sfml->window.draw(s);
    sfml->endFrame();
  };
  for (int i = 0; i < 3; ++i) frame(); // the rasteriser makes its code
  for (auto _ : state) frame();
}

void SfmlSprites(benchmark::State& state) {
  const int64_t sprites = state.range(0);
  sf::VertexArray quads(sf::Quads, static_cast<size_t>(sprites) * 4);
  int64_t frame = 0;
  const auto step = [&] {
    for (int64_t i = 0; i < sprites; ++i) {
      float x = 0, y = 0;
      spritePosition(i, frame, x, y);
      const float r = x + SpriteSize, b = y + SpriteSize, s = SpriteSize;
      sf::Vertex* q = &quads[static_cast<size_t>(i) * 4];
      q[0] = sf::Vertex({x, y}, {0, 0});
      q[1] = sf::Vertex({r, y}, {s, 0});
      q[2] = sf::Vertex({r, b}, {s, s});
      q[3] = sf::Vertex({x, b}, {0, s});
    }
    ++frame;
    sfml->window.clear();
    sfml->window.draw(quads, &sfml->sprite);
    sfml->endFrame();
  };
  for (int i = 0; i < 3; ++i) step(); // the rasteriser makes its code
  for (auto _ : state) step();
}

} // namespace

void RegisterPeerRows() {
  scenes::RegisterRow("SfmlTitle", SfmlTitle);
  scenes::RegisterRow("SfmlSprites", SfmlSprites, SpriteCounts);
}

void RunSpecifiedPeers(benchmark::BenchmarkReporter& reporter, const std::string& spec) {
  sfml = std::make_unique<Sfml>();
  benchmark::RunSpecifiedBenchmarks(&reporter, spec);
  sfml.reset();
}

} // namespace peers
