// Splits a file into one BMP file per page while a window receives the progress notices:
//   split_with_progress FILE OUTPUT_FOLDER
// The thread that owns the window runs its message loop; the split runs on a second thread,
// which alone uses the conversion object until it is done, then posts a message of its own
// to end the loop. Each notice carries 0 as wParam and the percentage (0 to 100) as lParam.
#include <thread>

#include "example_support.h"

namespace {

constexpr UINT kProgressMessage = WM_APP + 1;
constexpr UINT kDoneMessage = WM_APP + 2;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: split_with_progress FILE OUTPUT_FOLDER\n");
        return 2;
    }
    example::Converter converter;
    if (!converter) {
        std::fprintf(stderr, "the library could not be loaded\n");
        return 3;
    }
    HWND window = CreateWindowExW(0, example::Wide("progress").c_str(), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "no window for progress\n");
        return 1;
    }
    const example::WideString input = example::Wide(argv[1]);
    const example::WideString folder = example::Wide(argv[2]);
    std::int32_t pages = 0;
    std::thread worker([&] {
        const FcnvResult result =
            converter->SplitToBmpFiles(input.c_str(), folder.c_str(), &pages, window, kProgressMessage);
        PostMessageW(window, kDoneMessage, 0, static_cast<LPARAM>(result));
    });

    FcnvResult result = FCNV_OK;
    MSG message;
    while (GetMessageW(&message, window, 0, 0) > 0) {
        if (message.message == kProgressMessage) {
            std::printf("progress %d%%\n", static_cast<int>(message.lParam));
        } else if (message.message == kDoneMessage) {
            result = static_cast<FcnvResult>(message.lParam);
            break;
        }
    }
    worker.join();
    DestroyWindow(window);
    if (result != FCNV_OK) {
        std::fprintf(stderr, "SplitToBmpFiles failed with %d\n", static_cast<int>(result));
        return 1;
    }
    std::printf("split %d pages\n", static_cast<int>(pages));
    return 0;
}
