// Carries the compiled-in resource files.
