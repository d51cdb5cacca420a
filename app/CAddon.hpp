#pragma once
// The add-on registry (engine slot 52): application services updated at the end of every frame.
#include <memory>
#include <unordered_map>

#include "app/Addon.hpp"
#include "core/String.hpp"

namespace tlv {

class ITalvoAddon {
public:
  virtual ~ITalvoAddon() = default;
  // Updates every add-on; false at the first that fails (the rest wait for the next frame).
  virtual bool update() = 0;
  // Registers an initialised add-on; false for null, a name already taken or a failed init.
  virtual bool add(const std::shared_ptr<IAddon>& addon) = 0;
  virtual void remove(const String& name) = 0;
  virtual bool isRegistered(const String& name) const = 0;
  // The registered add-on, or null; the registry keeps it.
  virtual IAddon* get(const String& name) const = 0;
};

class CAddon : public ITalvoAddon {
public:
  bool update() override;
  bool add(const std::shared_ptr<IAddon>& addon) override;
  void remove(const String& name) override;
  bool isRegistered(const String& name) const override;
  IAddon* get(const String& name) const override;

private:
  std::unordered_map<String, std::shared_ptr<IAddon>> addons_;
};

} // namespace tlv
