// Form1 with the program's start-up behind its Load, as RunProgram makes the two; a test's process
// makes them anew for each start.
#pragma once

#include <optional>
#include <utility>

#include "batch/program.h"
#include "batch/startup.h"
#include "settings/form1.h"
#include "tests/support/memory_machine.h"

namespace morven::test {

// A new form (Form1 or a test's own, made with args after the system and the machine) and its
// start-up in place of the last ones; the old start-up goes first, since it refers to its form.
template <class Form, class System, class Machine, class... Args>
Form& MakeStartedForm(std::optional<Form>& form, std::optional<StartUp>& startUp, System& system, Machine& machine,
                      Args&&... args) {
  startUp.reset();
  form.emplace(system, machine, std::forward<Args>(args)...);
  startUp.emplace(*form, machine);
  return *form;
}

}  // namespace morven::test
