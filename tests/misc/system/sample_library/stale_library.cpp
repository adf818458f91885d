// Needs a function that nobody defines, so loading this library must fail.
extern "C" void wyx_function_of_another_version();

extern "C" void callAnotherVersion()
{
    wyx_function_of_another_version();
}
