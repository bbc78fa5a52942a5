// A test's prompts on the command line: asked on the terminal one at a
// time (the question names its port), or passed without asking by --yes.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "plan/Runner.h"

namespace zv::cli {

class TerminalPrompter final : public plan::Prompter {
 public:
  // `stop` ends a wait for an answer.
  TerminalPrompter(bool yes, const std::atomic<bool>& stop) : yes_(yes), stop_(stop) {}
  // The port the questions of one job are for.
  class ForPort final : public plan::Prompter {
   public:
    ForPort(TerminalPrompter& all, std::string port) : all_(all), port_(std::move(port)) {}
    plan::Answer Ask(const plan::Step& step) override { return all_.AskFor(port_, step); }

   private:
    TerminalPrompter& all_;
    std::string port_;
  };
  plan::Answer Ask(const plan::Step& step) override { return AskFor({}, step); }
  plan::Answer AskFor(const std::string& port, const plan::Step& step);

 private:
  const bool yes_;
  const std::atomic<bool>& stop_;
  std::mutex mu_;  // one question on the terminal at a time
};

}  // namespace zv::cli
