#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// Writes small ONNX models for tests: a graph of float32 (or int64) inputs, float32 outputs,
// constant initializers (float or int64) and nodes, encoded as the format's protobuf messages.
class OnnxModelWriter {
public:
    struct Attribute {
        std::string name;
        int64_t value = 0; // integer attributes only
    };

    void input(const std::string &name, const std::vector<int64_t> &shape);
    void int64Input(const std::string &name, const std::vector<int64_t> &shape);
    void output(const std::string &name, const std::vector<int64_t> &shape);
    void floatInitializer(const std::string &name, const std::vector<int64_t> &shape, const std::vector<float> &values);
    void int64Initializer(const std::string &name, const std::vector<int64_t> &shape,
                          const std::vector<int64_t> &values);
    void node(const std::string &opType, const std::vector<std::string> &inputs,
              const std::vector<std::string> &outputs, const std::vector<Attribute> &attributes = {});

    QByteArray bytes(int opset = 13) const;
    // Writes the model; returns false when the file cannot be written.
    bool save(const QString &path, int opset = 13) const;

private:
    std::string m_nodes, m_initializers, m_inputs, m_outputs;
};
