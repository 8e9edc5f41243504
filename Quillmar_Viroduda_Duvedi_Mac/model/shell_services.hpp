#pragma once
// What the model asks of the application shell: the two window operations its commands rely
// on. The shell implements them with its toolkit; the model never sees toolkit code.

namespace quillmar {

class ShellServices {
  public:
    virtual ~ShellServices() = default;

    // Closes every open list and modal panel: the credential list and the "Add Credential",
    // "User Profile" and "Biometric Auth" panels. Main thread.
    virtual void closeAllModalWindows() = 0;

    // Brings the credential list panel forward, creating it when needed, without activating
    // the application, so that the application that has the focus keeps it. Main thread.
    virtual void bringCredentialListWindowToFrontWithoutActivation() = 0;
};

// The shell's shared application delegate: null until the shell sets it at the start of launch;
// it is never cleared afterwards. The object must live for the rest of the process.
ShellServices* sharedShellServices();
void setSharedShellServices(ShellServices* shell);

}  // namespace quillmar
