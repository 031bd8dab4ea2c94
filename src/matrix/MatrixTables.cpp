#include "matrix/MatrixTables.h"

namespace strings
{
std::unique_ptr<qv::matrix::Layout> makeMatrixLayout()
{
    return std::make_unique<qv::matrix::Layout>();
}
} // namespace strings
