// Sanitizer settings compiled into every test executable, so a test run by
// hand behaves as it does under ctest.
extern "C" {

const char* __asan_default_options() { return "detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0"; }

const char* __lsan_default_options() {
  return "suppressions=" TESSARY_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

}
