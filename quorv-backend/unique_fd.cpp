/*
 * Closes the held descriptor, if any, before taking over another.
 */
#include "quorv-backend/unique_fd.h"

#include <unistd.h>

namespace quorv::backend {

void UniqueFd::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

} // namespace quorv::backend
