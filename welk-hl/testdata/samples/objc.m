// Line comment
/* Block
   comment */
#import <Foundation/Foundation.h>
#include "local.h"

@interface Greeter : NSObject <NSCopying>
@property (nonatomic, copy, nullable) NSString *name;
- (instancetype)initWithName:(NSString *)name;
@end

@implementation Greeter
@synthesize name = _name;

- (void)greet {
    NSArray *list = @[@"one", @2, @3.5, @YES];
    NSDictionary *map = @{@"key": @(42), @"flag": @NO};
    SEL action = @selector(greet);
    int hex = 0x1F, oct = 017; float f = 1.5e3f;
    char c = 'x', nl = '\n';
    @try {
        NSLog(@"Hello, %@\t!", self.name ?: @"nobody");
    } @catch (NSException *e) {
        @throw;
    }
    if (self == nil || !YES) return;
}
@end
