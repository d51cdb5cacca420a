#pragma once
// Named scenes with fading changes: the manager owns the scene factories, the data all scenes
// share and the current scene; a change covers the scene with a thickening colour (fade-out),
// replaces it and uncovers the new one (fade-in). Fades count wall-clock milliseconds.
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "core/Color.hpp"
#include "core/Geometry.hpp"
#include "core/Optional.hpp"
#include "core/Stopwatch.hpp"
#include "core/Types.hpp"
#include "core/Uncopyable.hpp"
#include "services/Window.hpp"

namespace pell {

enum class TransitionState : tlv::int32 { None = 0, FadeIn = 1, Active = 2, FadeOut = 3 };

template <class State, class Data>
class SceneManager;

// Base of every scene. The manager's factory sets the data share and the manager before init().
template <class State, class Data>
class SceneBase : tlv::Uncopyable {
public:
  using Manager = SceneManager<State, Data>;

  virtual ~SceneBase() = default;

  virtual void init() = 0;
  virtual void updateFadeIn(double) {}
  virtual void update() = 0;
  virtual void updateFadeOut(double) {}
  virtual void draw() const = 0;
  // draw(), then the manager's cover with alpha 1 - t.
  virtual void drawFadeIn(double t) const {
    draw();
    drawCover(1.0 - t);
  }
  // draw(), then the cover with alpha t.
  virtual void drawFadeOut(double t) const {
    draw();
    drawCover(t);
  }

  Data& getData() const { return *data_; }
  // Asks the manager for a change of scene; false for an unknown name.
  bool changeScene(const State& name) { return manager_->changeScene(name); }

protected:
  SceneBase() = default;

private:
  friend Manager;

  // The client rectangle in the fade colour, its alpha replaced (clamped by the colour rule).
  void drawCover(double alpha) const {
    tlv::ColorF colour = manager_->fadeColor();
    colour.a = alpha;
    tlv::Window::ClientRect().draw(tlv::Color(colour));
  }

  std::shared_ptr<Data> data_;
  Manager* manager_ = nullptr;
};

template <class State, class Data>
class SceneManager : tlv::Uncopyable {
public:
  using Scene = SceneBase<State, Data>;

  SceneManager() = default;
  // The scene goes first, then the data, then the factories.
  ~SceneManager() {
    current_.reset();
    data_.reset();
    factories_.clear();
  }

  // Registers Scene under `name`; the first name added is the start scene. False when the name is taken.
  template <class T>
  bool add(const State& name) {
    static_assert(std::is_base_of_v<Scene, T> && std::is_default_constructible_v<T>,
                  "a scene derives from pell::SceneBase and is default-constructible");
    if (factories_.contains(name)) return false;
    factories_.emplace(name, [this]() -> std::shared_ptr<Scene> {
      auto scene = std::make_shared<T>();
      scene->data_ = data_;
      scene->manager_ = this;
      return scene;
    });
    if (!firstState_) firstState_ = name;
    return true;
  }

  // update(), and draw() when it gave true; the result of update().
  bool updateAndDraw() {
    const bool result = update();
    if (result) draw();
    return result;
  }

  bool update() {
    if (!current_) {
      if (!firstState_) return true;
      create(*firstState_);
    }
    tlv::int32 ms = stopwatch_.ms();
    if (transition_ == TransitionState::FadeOut && ms >= transitionTimeMs_) {
      current_.reset();
      create(nextState_);
      ms = 0;
    }
    if (transition_ == TransitionState::FadeIn && ms >= transitionTimeMs_) {
      stopwatch_.reset();
      transition_ = TransitionState::Active;
    }
    const double t = static_cast<double>(ms) / transitionTimeMs_;
    switch (transition_) {
    case TransitionState::FadeIn: current_->updateFadeIn(t); break;
    case TransitionState::Active: current_->update(); break;
    case TransitionState::FadeOut: current_->updateFadeOut(t); break;
    case TransitionState::None: break;
    }
    return true;
  }

  void draw() const {
    if (!current_) return;
    if (transition_ == TransitionState::Active) {
      current_->draw();
      return;
    }
    const double t = static_cast<double>(stopwatch_.ms()) / transitionTimeMs_;
    if (transition_ == TransitionState::FadeIn)
      current_->drawFadeIn(t);
    else if (transition_ == TransitionState::FadeOut)
      current_->drawFadeOut(t);
  }

  // Starts a 500 ms fade-out towards `name`; false, with nothing changed, for an unknown name.
  bool changeScene(const State& name) {
    if (!factories_.contains(name)) return false;
    nextState_ = name;
    transitionTimeMs_ = 500;
    transition_ = TransitionState::FadeOut;
    stopwatch_.restart();
    return true;
  }

  TransitionState transition() const { return transition_; }
  const State& currentState() const { return currentState_; }
  const tlv::ColorF& fadeColor() const { return fadeColor_; }
  tlv::int32 transitionTimeMs() const { return transitionTimeMs_; }

private:
  void create(const State& name) {
    current_ = factories_.at(name)();
    currentState_ = name;
    current_->init();
    transition_ = TransitionState::FadeIn;
    stopwatch_.restart();
  }

  std::unordered_map<State, std::function<std::shared_ptr<Scene>()>> factories_;
  std::shared_ptr<Data> data_ = std::make_shared<Data>();
  std::shared_ptr<Scene> current_;
  State currentState_{};
  State nextState_{};
  tlv::Optional<State> firstState_;
  TransitionState transition_ = TransitionState::None;
  tlv::Stopwatch stopwatch_;
  tlv::int32 transitionTimeMs_ = 1000;
  tlv::ColorF fadeColor_{0, 0, 0, 1};
};

} // namespace pell
