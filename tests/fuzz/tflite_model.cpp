// A TensorFlow Lite model file's bytes, loaded by our interpreter: the structure, every
// operator and the tensors' shapes are checked there.

#include "vision/tflite_interpreter.h"

#include <QByteArray>

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray model(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const std::unique_ptr<vision::TfliteInterpreter> interpreter = vision::TfliteInterpreter::fromBytes(
            std::move(model));
        (void)interpreter;
    } catch (const std::exception &) {
    }
    return 0;
}
