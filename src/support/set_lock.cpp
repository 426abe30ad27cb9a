/*
 * Makes a work folder serve as a set's lock. Both functions hold their own folder first, then ask
 * FindSetWriter for another writer and throw SetBusyError if there is one. They differ in the
 * retreat: a new folder is removed, a taken-over one is kept.
 */
#include "support/set_lock.h"

#include <optional>

#include "support/work_folder_scan.h"

namespace partiva {

WorkFolder TakeSetLock(const std::string& folder, std::string_view set_name, std::string_view run) {
  WorkFolder work = WorkFolder::Create(folder, set_name, run);
  if (std::optional<SetWriter> other = FindSetWriter(folder, set_name, work.Path())) {
    // Removed before the throw, so the refused run's folder does not make the set look busy to
    // others.
    work.Remove();
    throw SetBusyError(SetBusyText(set_name, other->Text()) + ": try again once it has ended.");
  }
  return work;
}

std::optional<WorkFolder> TakeOverSetLock(const std::string& folder, const std::string& work_name,
                                          std::string_view set_name, std::string_view run) {
  std::optional<WorkFolder> work = WorkFolder::TakeOver(folder, work_name, set_name, run);
  if (!work) return std::nullopt;
  if (std::optional<SetWriter> other = FindSetWriter(folder, set_name, work->Path())) {
    work->KeepEverything();  // the kept work stays as it was, for a later resume
    throw SetBusyError(SetBusyText(set_name, other->Text()) + ": try again once it has ended.");
  }
  return work;
}

std::string SetBusyText(std::string_view set_name, const std::string& writer) {
  return "The set '" + std::string(set_name) + "' is being written by another run of Partiva (" + writer + ")";
}

}  // namespace partiva
