/*
 * Runs a build function on a POSIX thread of its own and hands the result back to the waiting
 * caller. A ThreadJob on the caller's stack carries the function in and the result out. The join
 * keeps that job alive while the thread uses it, and puts the write of the result before the read.
 */
#include "lib/startup/context_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace orvex {
namespace {

struct ThreadJob {
  const std::function<Result<config::AppContext>()>* build;
  std::optional<Result<config::AppContext>> result;
};

void* run_job(void* data) {
  auto* job = static_cast<ThreadJob*>(data);
  // An exception that left a thread's start function would end the process, so it becomes a failed
  // result that the caller can print.
  try {
    job->result.emplace((*job->build)());
  } catch (const std::exception& e) {
    job->result.emplace(fail(e.what()));
  } catch (...) {
    job->result.emplace(fail("unknown failure"));
  }
  return nullptr;
}

}  // namespace

config::AppContext build_context_or_exit(const std::function<Result<config::AppContext>()>& build) {
  ThreadJob job{&build, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStackBytes);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, run_job, &job) != 0) {
    std::fprintf(stderr, "failed to spawn the configuration context thread\n");
    std::abort();
  }
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  if (!job.result || !job.result->ok()) {
    const std::string reason = job.result ? job.result->error() : "no result";
    std::fprintf(stderr, "the configuration context failed during creation: %s\n", reason.c_str());
    std::fflush(stderr);
    std::exit(101);
  }
  return std::move(*job.result).value();
}

}  // namespace orvex
