/*
 * Writes a model into one FlatBufferBuilder and returns it as bytes. Tensor methods return an
 * index, which callers pass to op() and finally to finish(). Objects go into the builder as soon
 * as they are added, and the vectors keep only their offsets until finish() ties them into a
 * single graph. As finish() closes the builder, one object yields one model and it must be the
 * last call.
 */
#pragma once

#include "vision/tflite_model_generated.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

// Builds small TensorFlow Lite models in tests: tensors (activations, float32, float16 or
// int32 constants), operators with their options, and the graph's inputs and outputs.
class TfliteTestModel {
public:
    TfliteTestModel() { m_buffers.push_back(kv::tflite::CreateBuffer(m_builder)); } // buffer 0 stays empty

    // Buffer 0 is the empty one, which marks the tensor as having no constant data.
    int activation(const std::vector<int> &shape) { return addTensor(shape, kv::tflite::TensorType_FLOAT32, 0); }
    int floats(const std::vector<int> &shape, const std::vector<float> &values)
    {
        // Four bytes per value. The shape is not checked against the values, so {2, 3} needs
        // exactly six of them, 24 bytes.
        return addTensor(shape, kv::tflite::TensorType_FLOAT32, addBuffer(values.data(), values.size() * 4));
    }
    int halves(const std::vector<int> &shape, const std::vector<uint16_t> &values)
    {
        // The values are raw half-precision bit patterns and are stored unconverted: 1.0 is passed
        // as 0x3C00.
        return addTensor(shape, kv::tflite::TensorType_FLOAT16, addBuffer(values.data(), values.size() * 2));
    }
    int ints(const std::vector<int> &shape, const std::vector<int32_t> &values)
    {
        return addTensor(shape, kv::tflite::TensorType_INT32, addBuffer(values.data(), values.size() * 4));
    }

    void op(int code, const std::vector<int> &inputs, const std::vector<int> &outputs,
            kv::tflite::BuiltinOptions optionsType = kv::tflite::BuiltinOptions_NONE,
            flatbuffers::Offset<void> options = 0)
    {
        // Operators refer to their code by its position in m_codes, so repeated codes share one
        // entry. Adding codes 3, 9 and 3 gives the indexes 0, 1 and 0.
        uint32_t index = 0;
        while (index < m_codes.size() && m_codes[index] != code)
            ++index;
        if (index == m_codes.size())
            m_codes.push_back(code);
        m_operators.push_back(kv::tflite::CreateOperator(m_builder, index, m_builder.CreateVector(inputs),
                                                         m_builder.CreateVector(outputs), optionsType, options));
    }

    // Operator options must be created in this builder before op() is called, since an offset has
    // meaning only within its own buffer.
    flatbuffers::FlatBufferBuilder &builder() { return m_builder; }

    QByteArray finish(const std::vector<int> &inputs, const std::vector<int> &outputs)
    {
        std::vector<flatbuffers::Offset<kv::tflite::OperatorCode>> codes;
        // The older code field is a single signed byte, so larger codes are capped there and the
        // full value goes into the last argument: 150 is stored as 127 and 150, 3 as 3 and 3.
        for (int code : m_codes)
            codes.push_back(kv::tflite::CreateOperatorCode(m_builder, int8_t(std::min(code, 127)), 0, 1, code));
        auto graph = kv::tflite::CreateSubGraph(m_builder, m_builder.CreateVector(m_tensors),
                                                m_builder.CreateVector(inputs), m_builder.CreateVector(outputs),
                                                m_builder.CreateVector(m_operators));
        std::vector<flatbuffers::Offset<kv::tflite::SubGraph>> graphs{graph};
        auto model = kv::tflite::CreateModel(m_builder, 3, m_builder.CreateVector(codes),
                                             m_builder.CreateVector(graphs), 0, m_builder.CreateVector(m_buffers));
        kv::tflite::FinishModelBuffer(m_builder, model);
        // Copies the bytes, so the result stays valid after this object is gone.
        return QByteArray(reinterpret_cast<const char *>(m_builder.GetBufferPointer()), qsizetype(m_builder.GetSize()));
    }

private:
    uint32_t addBuffer(const void *data, size_t size)
    {
        // Must come right before the vector is created, with the same size, because the padding is
        // worked out from the length about to be written.
        m_builder.ForceVectorAlignment(size, 1, 16);
        auto vector = m_builder.CreateVector(static_cast<const uint8_t *>(data), size);
        m_buffers.push_back(kv::tflite::CreateBuffer(m_builder, vector));
        // The constructor already took index 0, so the first constant gets 1.
        return uint32_t(m_buffers.size() - 1);
    }
    int addTensor(const std::vector<int> &shape, kv::tflite::TensorType type, uint32_t buffer)
    {
        // The name is made before the push, so its number equals the index returned: the first
        // tensor is "t0".
        m_tensors.push_back(kv::tflite::CreateTensor(m_builder, m_builder.CreateVector(shape), type, buffer,
                                                     m_builder.CreateString("t" + std::to_string(m_tensors.size()))));
        return int(m_tensors.size() - 1);
    }

    flatbuffers::FlatBufferBuilder m_builder;
    std::vector<flatbuffers::Offset<kv::tflite::Buffer>> m_buffers;
    std::vector<flatbuffers::Offset<kv::tflite::Tensor>> m_tensors;
    std::vector<flatbuffers::Offset<kv::tflite::Operator>> m_operators;
    std::vector<int> m_codes;
};
