// Objective-C++ mixes both lexicons.
/* Block comment */
#import <Foundation/Foundation.h>
#include <vector>

namespace bridge {
template <typename T> auto wrap(const std::vector<T>& v) -> NSArray*
{
    NSMutableArray* out = [NSMutableArray arrayWithCapacity:v.size()];
    for (const auto& item : v) [out addObject:@(item)];
    auto raw = R"(raw "text")";
    constexpr auto big = 1'000'000ull;
    return out ?: @[];
}
} // namespace bridge

@interface Holder : NSObject
@property (nonatomic, strong) id value;
@end
@implementation Holder
- (BOOL)isEmpty { return self.value == nil ? YES : NO; }
@end
