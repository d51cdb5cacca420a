// The game's entry, called on the user thread once the engine is up: the window, the three
// scenes, the assets, then one scene step per frame until the program is asked to end.
#include "Assets.hpp"
#include "GameScene.hpp"
#include "ResultScene.hpp"
#include "TitleScene.hpp"
#include "tlv.hpp"

void Main() {
  tlv::Window::Resize(800, 600, true);
  tlv::Window::SetTitle(u"ヌモリ");
  SceneManager manager;
  manager.add<Title>(u"Title");
  manager.add<Game>(u"Game");
  manager.add<Result>(u"Result");
  RegisterGameAssets();
  while (tlv::System::Update()) manager.updateAndDraw();
}
