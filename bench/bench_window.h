#pragma once
// The main window that the run benchmarks drive: the staged programs, settings and temporary
// files in a work folder of the benchmark's own.

#include <filesystem>
#include <string>
#include <vector>

#include "forms/Main.h"

namespace mrv::bench {

/// A window of the programs in stage whose registry file and temporary files go to work.
inline MainFormOptions WindowOptions(const std::filesystem::path& stage,
                                     const std::filesystem::path& work) {
  MainFormOptions options;
  options.program_path = (stage / "Morvane").string();
  options.registry_file = (work / "Morvane.reg").string();
  options.temp_folder = work.string();
  return options;
}

/// Runs of form start in work with a plain environment of their own.
inline void RunPlainIn(TMainForm& form, const std::filesystem::path& work) {
  form.ProcessEnvironmentSource = [] {
    return std::vector<std::string>{"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  };
  TMainForm::SetTextOf(form.WorkFolder, work.string());
}

}  // namespace mrv::bench
