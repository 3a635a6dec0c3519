#include "develop/DevelopStream.h"

#include <commctrl.h>

#include "develop/pssdk/psCException.h"

void DevelopStream::Progress(uint16_t) {
  if (progressWindow_) SendMessageA(progressWindow_, PBM_STEPIT, 0, 0);
  for (int i = 0; i < kMessagesPerReport; ++i) {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) continue;
    BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == -1) return;
    if (got == 0) {
      // Put back at once, it would end every later pump at once; it goes
      // back after the development, for the host's own loop.
      outcome_->quit = true;
      outcome_->exitCode = int(message.wParam);
      throw psCException(kPsCancelled, nullptr, 0);
    }
    if (message.message == WM_KEYUP && message.wParam == VK_ESCAPE)
      throw psCException(kPsCancelled, nullptr, 0);
    TranslateMessage(&message);
    DispatchMessageA(&message);
    if (outcome_->stop && *outcome_->stop) throw psCException(kPsCancelled, nullptr, 0);
  }
}
