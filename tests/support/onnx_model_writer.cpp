/*
 * Encodes an ONNX model directly as protobuf wire bytes, without a protobuf library. Each call
 * that adds an input, output, initializer or node appends a complete tagged graph field to the
 * string for its kind, so different kinds may be added in any order while calls of one kind keep
 * theirs. Building the bytes joins those strings into a graph inside a model message and leaves
 * them unchanged, so it can be repeated. Names, shapes and value counts are not checked against
 * each other; the caller keeps them consistent.
 */
#include "support/onnx_model_writer.h"

#include <QFile>

#include <cstring>

namespace {

// Seven bits per byte, lowest group first, with the high bit set while more follow: 300 becomes
// 0xAC 0x02.
void varint(std::string &out, uint64_t value)
{
    while (value >= 0x80) {
        out.push_back(char((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(char(value));
}

void key(std::string &out, int field, int wireType)
{
    // Field 9 with wire type 2 gives 74, one byte; field 20 with type 0 gives 160, which already
    // takes two.
    varint(out, uint64_t(field) << 3 | uint64_t(wireType));
}

// A negative value is written as its unsigned 64-bit pattern, which takes ten bytes.
void integer(std::string &out, int field, int64_t value)
{
    key(out, field, 0);
    varint(out, uint64_t(value));
}

// The length precedes the content, so a nested message must be finished in its own string before
// it is added here.
void bytesField(std::string &out, int field, const std::string &value)
{
    key(out, field, 2);
    varint(out, value.size());
    out += value;
}

// elemType: 1 FLOAT, 7 INT64.
std::string valueInfo(const std::string &name, const std::vector<int64_t> &shape, int elemType = 1)
{
    // Each dimension is a message of its own: {2, 3} gives 0A 02 08 02 0A 02 08 03. An empty shape
    // still writes a shape field, which means a scalar rather than an unknown shape.
    std::string dims;
    for (int64_t d : shape) {
        std::string dimension;
        integer(dimension, 1, d); // dim_value
        bytesField(dims, 1, dimension);
    }
    std::string tensorType;
    integer(tensorType, 1, elemType);
    bytesField(tensorType, 2, dims);
    std::string type;
    bytesField(type, 1, tensorType);
    std::string info;
    bytesField(info, 1, name);
    bytesField(info, 2, type);
    return info;
}

// The raw bytes must hold the product of the shape times the element size, so a {2, 3} float
// tensor needs 24.
std::string tensorProto(const std::string &name, const std::vector<int64_t> &shape, int dataType,
                        const std::string &raw)
{
    std::string tensor;
    for (int64_t d : shape)
        integer(tensor, 1, d);
    integer(tensor, 2, dataType);
    bytesField(tensor, 8, name);
    bytesField(tensor, 9, raw); // raw_data, little-endian
    return tensor;
}

} // namespace

void OnnxModelWriter::input(const std::string &name, const std::vector<int64_t> &shape)
{
    bytesField(m_inputs, 11, valueInfo(name, shape));
}

void OnnxModelWriter::int64Input(const std::string &name, const std::vector<int64_t> &shape)
{
    bytesField(m_inputs, 11, valueInfo(name, shape, 7));
}

void OnnxModelWriter::output(const std::string &name, const std::vector<int64_t> &shape)
{
    bytesField(m_outputs, 12, valueInfo(name, shape));
}

void OnnxModelWriter::floatInitializer(const std::string &name, const std::vector<int64_t> &shape,
                                       const std::vector<float> &values)
{
    std::string raw(values.size() * 4, '\0');
    std::memcpy(raw.data(), values.data(), raw.size());
    bytesField(m_initializers, 5, tensorProto(name, shape, 1, raw));
}

void OnnxModelWriter::int64Initializer(const std::string &name, const std::vector<int64_t> &shape,
                                       const std::vector<int64_t> &values)
{
    std::string raw(values.size() * 8, '\0');
    std::memcpy(raw.data(), values.data(), raw.size());
    bytesField(m_initializers, 5, tensorProto(name, shape, 7, raw));
}

void OnnxModelWriter::node(const std::string &opType, const std::vector<std::string> &inputs,
                           const std::vector<std::string> &outputs, const std::vector<Attribute> &attributes)
{
    std::string node;
    // Inputs and outputs are matched to the operator by position, so their order matters.
    for (const std::string &in : inputs)
        bytesField(node, 1, in);
    for (const std::string &out : outputs)
        bytesField(node, 2, out);
    bytesField(node, 4, opType);
    for (const Attribute &attribute : attributes) {
        std::string a;
        bytesField(a, 1, attribute.name);
        integer(a, 3, attribute.value); // i
        integer(a, 20, 2);              // type INT
        bytesField(node, 5, a);
    }
    bytesField(m_nodes, 1, node);
}

QByteArray OnnxModelWriter::bytes(int opset) const
{
    std::string graph = m_nodes;
    bytesField(graph, 2, "test");
    // Repeated protobuf fields may simply be concatenated, which is why the collected strings can
    // be joined as they are.
    graph += m_initializers + m_inputs + m_outputs;
    std::string opsetId;
    bytesField(opsetId, 1, "");
    integer(opsetId, 2, opset);
    std::string model;
    integer(model, 1, 8); // ir_version
    bytesField(model, 7, graph);
    bytesField(model, 8, opsetId);
    return QByteArray(model.data(), qsizetype(model.size()));
}

bool OnnxModelWriter::save(const QString &path, int opset) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = bytes(opset);
    // A short write counts as failure too.
    return file.write(data) == data.size();
}
