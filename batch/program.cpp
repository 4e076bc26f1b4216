#include "batch/program.h"

#include "settings/form1.h"

namespace morven {

void RunProgram(platform::Services& services, forms::WindowSystem& system) {
  Form1 form(system, services);
  form.Touch();  // start-up
  form.Show();
  system.Run();
  services.Terminate();
}

}  // namespace morven
