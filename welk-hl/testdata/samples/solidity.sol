// SPDX-License-Identifier: MIT
/// @title NatSpec comment
/* Block comment */
pragma solidity ^0.8.20;

contract Vault is Ownable {
    uint256 public constant MAX = 1_000_000 * 1e18 + 0xFF;
    mapping(address => uint256) private balances;
    bytes32 constant TAG = hex"deadbeef";
    string constant NAME = unicode"Vault ✓" ;

    event Deposited(address indexed from, uint256 amount);

    function deposit() external payable {
        require(msg.value > 0.1 ether, "too small \"amount\"");
        balances[msg.sender] += msg.value / 2;
        emit Deposited(msg.sender, block.timestamp + 1 days);
    }
}
