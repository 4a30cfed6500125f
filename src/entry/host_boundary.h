// The boundary between R and the C++ code behind the entry points.
//
// No C++ exception and no R long jump may cross C++ frames that own
// resources. Entry points therefore run their whole body through
// guarded_call(): the body's objects are destroyed by ordinary unwinding, and
// only then, from a frame that owns nothing, is the failure handed to R.
//
// R itself leaves a computation by a long jump: an error (a time limit
// included), a user interrupt, a condition caught by tryCatch. Calls into R
// from the body go through interrupt_requested() or host_call(), which hold
// such a jump behind R_UnwindProtect instead of letting it run over the
// body; the caller then throws host_interrupt, and once the body is unwound
// guarded_call lets R continue the jump it began, so an error stays an error
// (try() catches it) and an interrupt an interrupt.
//
// All of it runs on R's main thread only.
#ifndef MORVAK_HOST_BOUNDARY_H
#define MORVAK_HOST_BOUNDARY_H

#include <exception>
#include <new>
#include <type_traits>

namespace mvk {

// Thrown by C++ code once interrupt_requested() answered true (host_call
// throws it itself): R wants to leave the computation. guarded_call resumes
// R's jump after unwinding.
struct host_interrupt {};

// Polls R (R_CheckUserInterrupt, which also enforces setTimeLimit). Returns
// true when R began a long jump, an interrupt or an error; the jump is held
// until guarded_call resumes it, so the caller must throw host_interrupt at
// once. Only inside guarded_call.
bool interrupt_requested();

namespace detail {

// Runs call(data) behind R_UnwindProtect; true when R began a long jump
// inside it, which is then held for resume_host_jump().
bool held_jump_call(void (*call)(void*), void* data);

enum class outcome { completed, failed, jumped };

// Gets the boundary ready before the body runs (may raise an R error, so it
// is called while nothing is owned).
void prepare_boundary();
// Remembers the failure text, which settle() then raises as an R error.
void record_failure(const char* text);
// Raises the recorded failure or resumes the held jump; returns for
// outcome::completed.
void settle(outcome result);

template <typename Body>
outcome run_catching(Body& body) noexcept {
  try {
    body();
    return outcome::completed;
  } catch (const host_interrupt&) {
    return outcome::jumped;
  } catch (const std::bad_alloc&) {
    record_failure(
        "morvak: not enough memory: the system refused the compiled code an "
        "allocation (std::bad_alloc); free memory or ask for less (fewer "
        "subjects, draws or values)");
  } catch (const std::exception& error) {
    record_failure(error.what());
  } catch (...) {
    record_failure("unknown C++ exception");
  }
  return outcome::failed;
}

}  // namespace detail

// Calls fn, which uses R's API only and owns no C++ objects (an R error
// inside it skips its frames), so that an R error or interrupt in it unwinds
// the C++ frames first: the jump is held and host_interrupt thrown. Returns
// what fn returns (a SEXP stays unprotected). Only inside guarded_call.
//
//   SEXP out = PROTECT(mvk::host_call([&] { return Rf_allocVector(REALSXP, n); }));
template <typename Fn>
auto host_call(Fn&& fn) -> decltype(fn()) {
  decltype(fn()) result{};
  auto run = [&] { result = fn(); };
  using run_type = decltype(run);
  const bool jumped = detail::held_jump_call(
      [](void* data) { (*static_cast<run_type*>(data))(); }, &run);
  if (jumped) throw host_interrupt{};
  return result;
}

// Runs body() and returns what it returns (nothing, or for a .Call entry the
// SEXP it built; unprotect it in the body just before returning, nothing
// allocates after that). An exception escaping the body becomes an R error
// carrying its what() text, host_interrupt resumes R's held jump; both only
// after the body has been unwound.
template <typename Body>
auto guarded_call(Body&& body) -> decltype(body()) {
  using result_type = decltype(body());
  detail::prepare_boundary();
  if constexpr (std::is_void_v<result_type>) {
    detail::settle(detail::run_catching(body));
  } else {
    result_type result{};
    auto keep = [&] { result = body(); };
    detail::settle(detail::run_catching(keep));
    return result;
  }
}

}  // namespace mvk

#endif  // MORVAK_HOST_BOUNDARY_H
