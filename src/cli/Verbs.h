// The verbs of the command line. Each returns the process's exit status.
#pragma once

namespace zv::cli {

struct Invocation;

int RunPorts(const Invocation& inv);
int RunUpgrade(const Invocation& inv);
int RunPicture(const Invocation& inv);
int RunSerial(const Invocation& inv);
int RunSend(const Invocation& inv);
int RunTest(const Invocation& inv);
int RunMachineSetup(const Invocation& inv);

}  // namespace zv::cli
