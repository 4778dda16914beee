// A plug-in as the stand-in host loads it: by full path, its entry point found by name, its
// property list read, its kernel imports replaced (KernelSeams), and the one data word the
// host keeps for it between calls. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/hostapi/HostApi.h"
#include "platform/hostapi/Pipl.h"

namespace ov::host {

class PluginModule {
 public:
  PluginModule() = default;
  ~PluginModule() { Unload(); }
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // False with a reason when the file cannot be loaded or exports no entry point.
  bool Load(const std::wstring& path, std::string* error);
  void Unload();
  bool Loaded() const { return module_ != nullptr; }

  HMODULE module() const { return module_; }
  HostEntryPoint entry() const { return entry_; }
  HostDataWord& dataWord() { return dataWord_; }
  const std::vector<PiplProperty>& properties() const { return properties_; }
  bool seamsInstalled() const { return seams_; }

 private:
  HMODULE module_ = nullptr;
  HostEntryPoint entry_ = nullptr;
  HostDataWord dataWord_ = 0;
  std::vector<PiplProperty> properties_;
  bool seams_ = false;
};

}  // namespace ov::host
